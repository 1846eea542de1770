#pragma once
// The one way the archive's and the work place's steps give up: the reason
// into the caller's error text (when it asked for one), false as the result.

#include <QString>

namespace talvesk::archive {

inline bool fail(QString* error, const QString& reason) {
  if (error) *error = reason;
  return false;
}

}  // namespace talvesk::archive
