/*
 * Works out the row count and the caption of the ECG list dialogs.
 */
#include "devices/FerunEcgList.h"

#include "devices/CardiographSettings.h"

namespace talvesk::devices {

// Half the count rounded up, plus one: 4 gives 3, 5 gives 4.
int ecgListRows(int count) { return count % 2 == 0 ? count / 2 + 1 : count / 2 + 2; }

std::string ecgListCaption(std::int16_t model) {
  return model == kFerun06 || model == kFerun06TM ? "Список ЭКГ в кардиографе Ферун-06"
                                                   : "Список ЭКГ в кардиографе Борму-02";
}

}  // namespace talvesk::devices
