#include "journal/JournalWorkbook.h"

#include "journal/Workbook.h"

namespace talvesk::journal {

std::vector<SheetField> journalSheetFields(const JournalLayout& layout) {
  struct Spec {
    const char* caption;
    int width;
    bool shown;
  };
  const Spec specs[] = {{"№", 1, true},          {"№ полиса", 3, layout.policy}, {"Фамилия", 4, true},
                        {"Дата", 2, true},       {"г.р.", 1, true},              {"Пол", 1, true},
                        {"Адрес", 3, layout.address}, {"Диагноз", 4, layout.diagnosis}, {"Комментарий", 5, true}};
  std::vector<SheetField> fields;
  int column = 1;
  for (const Spec& s : specs) {
    if (!s.shown) continue;
    fields.push_back({QString::fromUtf8(s.caption), column, column + s.width - 1});
    column += s.width;
  }
  return fields;
}

bool writeJournalWorkbook(const std::filesystem::path& file, const JournalWorkbookInput& in, QString* error) {
  XlsxSheet sheet(file);
  sheet.richText(1, 8, QLatin1Char('"') + in.versionTitle + QLatin1Char('"'), 7, false);
  sheet.text(2, 1, in.organisation);
  sheet.text(3, 1, QStringLiteral("Журнал регистрации ЭКГ с ") + journalDate(in.start) + QStringLiteral(" по ") +
                       journalDate(in.end));
  const std::vector<SheetField> fields = journalSheetFields(in.layout);
  for (const SheetField& f : fields) sheet.range(5, f.firstColumn, f.lastColumn, f.caption, EdgesAll);
  for (std::size_t k = 0; k < in.rows.size(); ++k) {
    const JournalRow& r = in.rows[k];
    const int row = 6 + static_cast<int>(k);
    std::size_t i = 0;
    auto put = [&](const QString& value) {
      const SheetField& f = fields[i++];
      sheet.range(row, f.firstColumn, f.lastColumn, value, EdgesAll);
    };
    put(QString::number(r.studyId));
    if (in.layout.policy) put(r.policy);
    put(journalFullName(r));
    put(journalDate(r.inputDateTime.date()));
    put(journalBirthYear(r.birthDate));
    put(journalSexLetter(r.gender));
    if (in.layout.address) put(r.address);
    if (in.layout.diagnosis) put(k < in.diagnoses.size() ? in.diagnoses[k] : QString());
    put(r.comment);
  }
  return sheet.save(error);
}

}  // namespace talvesk::journal
