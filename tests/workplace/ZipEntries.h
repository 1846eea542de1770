#pragma once
// A zip archive's entries read with libzip on the centre's side: name (with
// "\" between folders, as the packages name them) to bytes; none for bytes
// that are no archive.

#include <zip.h>

#include <map>
#include <string>

namespace talvesk::test {

inline std::map<std::string, std::string> zipEntries(const std::string& bytes) {
  std::map<std::string, std::string> items;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!z) {
    zip_source_free(src);
    return items;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    std::string name = st.name;
    for (char& c : name)
      if (c == '/') c = '\\';
    items[name] = data;
  }
  zip_close(z);
  return items;
}

}  // namespace talvesk::test
