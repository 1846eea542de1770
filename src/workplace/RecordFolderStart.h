#pragma once
// The single-record start ("-S <folder>"): the folder holds a recording in the
// old record archive's files. Its studies are stored through the old-record
// import (a study stored already is matched, not written twice), the last one
// is loaded into the current record and the work place is readied to show it
// as a stored study.

namespace talvesk::app {
class TFBase;
}

namespace talvesk::workplace {

// False when the folder could not be read or holds no study; the reason was
// shown to the user.
bool OpenRecordFolderStudy(app::TFBase& base);

}  // namespace talvesk::workplace
