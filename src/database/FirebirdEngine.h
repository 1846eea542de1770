#pragma once
// The program's own Firebird root. A local database file is opened by the
// engine inside the program; that engine reads its settings, plug-ins,
// character sets and messages from the folder the FIREBIRD variable names at
// the first connection. The root written here runs the engine in
// SuperClassic mode, so the workstation and the converter may open one
// database file at the same time.

#include <QString>

#include <filesystem>

namespace talvesk::db {

// Folder of the installed engine files the root is copied from. The
// TALVESK_FIREBIRD_ENGINE variable overrides the folder found at build time.
std::filesystem::path installedEngineDir();

// The root the program uses unless told otherwise: <program folder>/firebird.
std::filesystem::path defaultFirebirdRoot();

// Writes firebird.conf and copies the engine plug-in, the character-set
// library with its settings, and the message file into `root` (real files,
// never links into the system folder). Files already equal to the installed
// ones are left alone; each copy is written beside its target and renamed
// over it, so two programs preparing one root at once do no harm.
bool prepareFirebirdRoot(const std::filesystem::path& root, QString* error);

// Prepares `root` and points FIREBIRD at it. Must run before the first
// connection of the process; a later call with another root fails, since the
// client library reads the variable only once.
bool useEmbeddedEngine(const std::filesystem::path& root, QString* error);

// Makes sure some root is in use: the one chosen by useEmbeddedEngine, else
// the default root. Connections call it before they open.
bool ensureEmbeddedEngine(QString* error);

}  // namespace talvesk::db
