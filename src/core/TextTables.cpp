/*
 * Defines two constant tables of UTF-8 texts, addressed by position, and a writer for text files
 * in Windows-1251. Opening goes through rewrite(), which closes the previous file, removes the old
 * one where it may and creates a new one. Text then passes through put(), the one place that hands
 * bytes to the C stream, and writeLine() adds the line end and a flush. Failures don't throw: they
 * return false, and the error state collects until takeError() reads it, surviving a reopen.
 * ZaklFile() gives callers one shared writer.
 */
#include "core/TextTables.h"

#include <cerrno>
#include <optional>
#include <cstring>

#include "core/CodePage.h"

namespace talvesk {

// The position is the code, so an entry may be reworded but not moved, and a new one can't be put
// in the middle without changing the meaning of the codes after it.
const std::array<std::string_view, 23> BuiltInDiagnosisNames = {
    /*  0 */ "Медосмотр (отсутствует)",
    /*  1 */ "Гипертония",
    /*  2 */ "Нефрит или пиелонефрит",
    /*  3 */ "Нарушение мозгового кровообращения",
    /*  4 */ "1",
    /*  5 */ "ИБС: стенокардия",
    /*  6 */ "ИБС: постинфарктный кардиосклероз",
    /*  7 */ "ИБС: подострый инфаркт миокарда",
    /*  8 */ "1",
    /*  9 */ "НЦД",
    /* 10 */ "Хрон. неспецифич.заболевания легких",
    /* 11 */ "Бронхиальная астма",
    /* 12 */ "ИБС: острый инфаркт миокарда",
    /* 13 */ "Ревматизм: митральный порок сердца",
    /* 14 */ "Ревматизм: аортальный порок сердца",
    /* 15 */ "Дефект межжелудочковой перегородки",
    /* 16 */ "Дефект межпредсердной перегородки",
    /* 17 */ "Общий артериальный проток",
    /* 18 */ "Стеноз аорты",
    /* 19 */ "Коарктация аорты",
    /* 20 */ "Стеноз лег.арт, тетр.и триада Фалло",
    /* 21 */ "Искусственный водитель ритма",
    /* 22 */ "1",
};

// Callers pick a text by number, so the empty entries have to stay to keep later numbers in place.
// A lost comma would still compile: two neighbours would merge, the following texts would move
// down by one and the last entry would become empty. Entries 14 and 15 are two rows of one table
// head and must keep equal widths: 4 characters, then three columns of 9, where "было|стал" fills
// the 9.
const std::array<std::string_view, 100> AnalysisMessages = {
    /*  0 */ "Отказ",
    /*  1 */ " Мало нормальных комплексов, ЭКГ не подлежит анализу ",
    /*  2 */ " Мало нормальных комплексов в отведении ",
    /*  3 */ "Трудно разобраться с отв.",
    /*  4 */ "-Реципрокные изменения ",
    /*  5 */ "Исключить ",
    /*  6 */ " Норма ",
    /*  7 */ " Cito",
    /*  8 */ "По сравнению с ЭКГ  N ",
    /*  9 */ "- отмечается появление Тахикардии. Исключить ошибку кардиостимуляции",
    /* 10 */ "ЧСС",
    /* 11 */ "- отмечается появление Брадикардии. Исключить ошибку кардиостимуляции",
    /* 12 */ "-Увеличилась ",
    /* 13 */ "-Снизилась ",
    /* 14 */ "Отв.|   ST    |    T+   |    T-   |",
    /* 15 */ "    |было|стал|было|стал|было|стал|",
    /* 16 */ " без динамики",
    /* 17 */ "-Срочно показать врачу ",
    /* 18 */ "для исключения очаговости",
    /* 19 */ "-Показать врачу  ",
    /* 20 */ "   Эл.о ",
    /* 21 */ "-Не регистрируется ",
    /* 22 */ "-Отмеч. появление ",
    /* 23 */ " обширн. передне-нижн.",
    /* 24 */ " глубок. перегородочн.",
    /* 25 */ " циркулярно-верхушечн.",
    /* 26 */ " обширн. передн.",
    /* 27 */ " обл.",
    /* 28 */ "     При этом отмечается по сравнению с предыдущей ЭКГ",
    /* 29 */ "     По сравнению с предыдущей ЭКГ",
    /* 30 */ "     При этом отмечается по сравнению с базовой ЭКГ",
    /* 31 */ "     По сравнению с базовой ЭКГ ",
    /* 32 */ " нет предыдущей ЭКГ ",
    /* 33 */ "Возможно перепутаны электроды на руках",
    /* 34 */ "Возможно смещены грудные электроды (",
    /* 35 */ "по сравнению с предыдущей ЭКГ",
    /* 36 */ "по сравнению с базовой ЭКГ",
    /* 37 */ " и базовой ЭКГ",
    /* 38 */ "переходная зона стала ",
    /* 39 */ " отмечается появление ",
    /* 40 */ "-Ухудшается нарушение, возникшее ",
    /* 41 */ "-Сохраняется нарушение, возникшее ",
    /* 42 */ "с незначительным улучшением по сравнению с предыдущей ЭКГ",
    /* 43 */ " ранее ",
    /* 44 */ " Почти без динамики",
    /* 45 */ " раз, в ",
    /* 46 */ " % случ., ",
    /* 47 */ "возникало ",
    /* 48 */ " раз.",
    /* 49 */ "-Появилось ",
    /* 50 */ " под вопросом",
    /* 51 */ ", возникшее ",
    /* 52 */ " c"  // a Latin c, as stored texts have it; Cyrillic from here on
             "охраняется последние ",
    /* 53 */ " дней (",
    /* 54 */ " ЭКГ",
    /* 55 */ " при этом ",
    /* 56 */ "дальнейшее ухудшение",
    /* 57 */ "-Продолжается ",
    /* 58 */ "",
    /* 59 */ "",
    /* 60 */ "",
    /* 61 */ "",
    /* 62 */ "",
    /* 63 */ "",
    /* 64 */ "",
    /* 65 */ "",
    /* 66 */ "",
    /* 67 */ "появилось ухудшение",
    /* 68 */ " Ошибка",
    /* 69 */ "ещё ",
    /* 70 */ "ранее ",
    /* 71 */ "такого нарушения не было ",
    /* 72 */ "такое нарушение было ",
    /* 73 */ " ухудшалось ",
    /* 74 */ " но в ",
    /* 75 */ " впервые",
    /* 76 */ " было ",
    /* 77 */ " но",
    /* 78 */ " такой уровень ST ранее регистрировался в отв. ",
    /* 79 */ "ни разу   ",
    /* 80 */ " такой уровень отр.T ранее регистрировался в отв. ",
    /* 81 */ " При этом ",
    /* 82 */ " улучшение процессов реполяризации",
    /* 83 */ " при этом по сравнению с базовой ЭКГ",
    /* 84 */ " После разблокирования ",
    /* 85 */ " ранее при разблокировании было без нарушений ",
    /* 86 */ " При блокаде ",
    /* 87 */ "-Продолжает увеличиваться ",
    /* 88 */ " возникшая ",
    /* 89 */ "-Сохраняется ",
    /* 90 */ " ранее такой перегрузки не было ",
    /* 91 */ " ранее такая перегрузка была ",
    /* 92 */ "",
    /* 93 */ "",
    /* 94 */ "Если есть боли,",
    /* 95 */ "Если ухудшилось самочувствие,",
    /* 96 */ "На основании впервые зарегистрированной ЭКГ в таких отведениях (см. комп. закл.)",
    /* 97 */ "такой длительности QRS был ",
    /* 98 */ "На основании ЭКГ впервые с таким проведением",
    /* 99 */ "",
};

// The error state goes away with the object, so a caller that needs the result of the last flush
// calls close() and then takeError() first.
ZaklWriter::~ZaklWriter() { close(); }

bool ZaklWriter::open(const std::filesystem::path& file) { return rewrite(file, nullptr); }

namespace {

// Truncating a file whose last lines the system is still writing out waits
// for that write on some file systems (ext4 with delayed allocation: about
// 0.2 ms a file, and every measurement rewrites two). A plain file with one
// name is therefore replaced by a new one; the permissions it had are given
// back to the new file. A link, or a file with other names, is written
// through as before.
std::optional<std::filesystem::perms> dropForRewrite(const std::filesystem::path& file) {
  // The error_code overloads are used so that a file system failure ends in nullopt instead of an
  // exception; rewrite() then opens the file in place.
  std::error_code ec;
  // symlink_status() looks at the link itself. status() would follow it, and the link would then
  // be removed and replaced by a plain file. A missing file isn't regular either and leaves here.
  const auto status = std::filesystem::symlink_status(file, ec);
  if (ec || status.type() != std::filesystem::file_type::regular) return std::nullopt;
  if (std::filesystem::hard_link_count(file, ec) != 1 || ec) return std::nullopt;
  if (!std::filesystem::remove(file, ec) || ec) return std::nullopt;
  // These permissions were read before the removal; afterwards there is nothing left to ask.
  return status.permissions();
}

}  // namespace

// The name is stored and the line count reset before the open is tried, so after a failure
// fileName() still tells which file was meant.
bool ZaklWriter::rewrite(const std::filesystem::path& file, std::string* error) {
  close();
  m_name = file;
  m_lines = 0;
  const std::optional<std::filesystem::perms> kept = dropForRewrite(file);
  // Binary mode keeps the CR LF of writeLine() as written. For a link or a file with several
  // names, "wb" cuts the existing content to nothing.
  m_file = std::fopen(file.c_str(), "wb");
  // A new file gets its mode from the process umask: with umask 022 an old 0664 file would come
  // back as 0644, and group members could no longer write it. Failing to restore the mode doesn't
  // fail the open.
  if (m_file && kept) {
    std::error_code ec;
    // ec is tested after status() has set it, so the order of the two conditions matters.
    if (std::filesystem::status(file, ec).permissions() != *kept && !ec)
      std::filesystem::permissions(file, *kept, std::filesystem::perm_options::replace, ec);
  }
  // The permission step is skipped when fopen() fails, so no other file call comes between that
  // failure and the use of errno.
  if (!m_file) {
    m_error = true;
    if (error) *error = "cannot create " + file.string() + ": " + std::strerror(errno);
  }
  return m_file != nullptr;
}

// May be called repeatedly. fclose() writes out what is still buffered, so a full disk may show up
// here first; the stream is gone even when it fails, hence the pointer is cleared either way.
void ZaklWriter::close() {
  if (!m_file) return;
  if (std::fclose(m_file) != 0) m_error = true;
  m_file = nullptr;
}

bool ZaklWriter::put(const std::string& bytes) {
  // The null test must come first, as fwrite() needs a valid stream. A short write counts as a
  // failure, and an empty string succeeds on an open file.
  if (!m_file || std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
    m_error = true;
    return false;
  }
  return true;
}

// Neither flushed nor counted: the text may stay in the buffer until the next writeLine() or
// close().
bool ZaklWriter::write(std::string_view utf8) { return put(cp::utf8ToCp1251(utf8)); }

bool ZaklWriter::writeLine(std::string_view utf8) {
  // put() fails on a closed writer, which keeps fflush() from being called with a null pointer;
  // that would flush every open output stream of the program.
  const bool ok = put(cp::utf8ToCp1251(utf8) + "\r\n") && std::fflush(m_file) == 0;
  if (ok) ++m_lines;
  return ok;
}

bool ZaklWriter::takeError() {
  const bool e = m_error;
  m_error = false;
  return e;
}

// Created at the first call and closed by its destructor at normal program exit. The writer takes
// no lock of its own.
ZaklWriter& ZaklFile() {
  static ZaklWriter writer;
  return writer;
}

// Three bytes reach the file: the digit, CR and LF. On a closed writer the call just sets the
// error state.
void ZaklWriteOne(ZaklWriter& out) { out.writeLine("1"); }
void ZaklWriteZero(ZaklWriter& out) { out.writeLine("0"); }

}  // namespace talvesk
