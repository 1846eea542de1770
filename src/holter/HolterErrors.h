#pragma once
// The one way the patients window's logic reports a failure: the reason into
// the caller's text (when it asked for one) and false.

#include <QString>

namespace talvesk::holter {

inline bool failWith(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

}  // namespace talvesk::holter
