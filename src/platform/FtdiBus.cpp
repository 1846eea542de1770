#include "platform/FtdiBus.h"

#include <ftdi.h>

namespace talvesk::platform {

std::vector<std::string> LibFtdiBus::deviceDescriptions() {
  std::vector<std::string> out;
  ftdi_context* ctx = ftdi_new();
  if (ctx == nullptr) return out;
  ftdi_device_list* list = nullptr;
  // Vendor and product 0 search every standard FTDI product number.
  if (ftdi_usb_find_all(ctx, &list, 0, 0) > 0) {
    for (ftdi_device_list* d = list; d != nullptr; d = d->next) {
      char description[128] = {};
      if (ftdi_usb_get_strings(ctx, d->dev, nullptr, 0, description, sizeof description, nullptr, 0) != 0)
        description[0] = '\0';
      out.emplace_back(description);
    }
  }
  ftdi_list_free(&list);
  ftdi_free(ctx);
  return out;
}

}  // namespace talvesk::platform
