#pragma once
// The merge of identical patients of one database: every patient row that
// repeats an earlier one (surname, first name, patronymic, sex and birth
// date) is merged into the earlier one, its studies moved to it and the row
// deleted, each step written to PatientUnited.txt.

#include "converter/ConverterRun.h"

namespace talvesk::converter {

// Operation 15 on the database of `folder`.
RunResult mergeIdenticalPatients(const QString& folder, const ConverterSetup& setup, IConverterUi& ui);

}  // namespace talvesk::converter
