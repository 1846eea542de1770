#include "shell/WorkDatabase.h"

#include "shell/FirebirdWorkDatabase.h"

namespace talvesk::app {

std::unique_ptr<IWorkDatabase> makeWorkDatabase(const std::string& password) {
  return std::make_unique<FirebirdWorkDatabase>(password);
}

}  // namespace talvesk::app
