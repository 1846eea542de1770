/*
 * Builds the fixed list of converter operations and answers lookups on it. makeTable fills the
 * list through op, which turns a number, two captions, a set of row flags and a default side into
 * one OperationInfo. operationTable keeps a single copy for the whole program, and findOperation
 * and applyDefaultFolders both read that copy. Nothing changes the list after it is built; the
 * only state written is the FolderFields the caller passes in.
 */
#include "converter/Operations.h"

namespace talvesk::converter {
namespace {

// Every flag starts false, so a table entry names just the rows it shows. Designated initializers
// must follow the order of declaration here, so moving a field breaks entries that name several.
struct Rows {
  bool keep = false, from = false, to = false, all = false, bar = false;
  bool critical = false, sending = false, settings = false;
};

// The button caption comes before the dialog caption, and the two may differ. Both are read as
// UTF-8, so the literals must be stored in that encoding.
OperationInfo op(int number, const char* button, const char* dialog, Rows r, DefaultFolder d) {
  OperationInfo o;
  o.number = number;
  o.buttonCaption = QString::fromUtf8(button);
  o.dialogCaption = QString::fromUtf8(dialog);
  o.keepNumbering = r.keep;
  o.from = r.from;
  o.to = r.to;
  o.dateRange = r.all;
  o.progressBar = r.bar;
  o.criticalOnly = r.critical;
  o.sendingList = r.sending;
  o.copySettings = r.settings;
  o.defaults = d;
  return o;
}

// List order is button order and not number order: operation 3 comes first and operation 2
// twelfth. A number must therefore never be used as an index.
QList<OperationInfo> makeTable() {
  using D = DefaultFolder;
  const Rows to{.to = true};
  const Rows fromToBar{.from = true, .to = true, .bar = true};
  const Rows compare{.from = true, .to = true, .bar = true, .critical = true};
  return {
      op(3, "Корректировка структуры базы", "Корректировка структуры базы", to, D::To),
      op(1, "Перевод (добавление) ЭКГ из старой БД в новую", "Добавление ЭКГ из старой БД в новую",
         {.keep = true, .from = true, .to = true, .bar = true}, D::To),
      op(4, "Объединение одинаковых врачей", "Объединение врачей", to, D::To),
      op(5, "Объединение одинаковых участков", "Объединение участков", to, D::To),
      op(6, "Объединение архивов", "Объединение архивов", {.from = true, .to = true, .all = true, .bar = true}, D::To),
      op(7, "Считать диагнозы из базы в файл", "Считать диагнозы из базы в файл", fromToBar, D::From),
      op(8, "Считать врачей из базы в файл", "Считать врачей из базы в файл", fromToBar, D::From),
      op(9, "Считать участки из базы в файл", "Считать участки из базы в файл", fromToBar, D::From),
      op(10, "Записать диагнозы из файла в базу", "Записать дагнозы из файла в базу", fromToBar, D::To),
      op(11, "Записать врачей из файла в базу", "Записать врачей из файла в базу", fromToBar, D::To),
      op(12, "Записать участки из файла в базу", "Записать участки из файла в базу", fromToBar, D::To),
      op(2, "Перевод новой базы в старую", "Перевод новой базы в старую", fromToBar, D::From),
      op(13, "Все отправленные", "Все отправленные", to, D::To),
      op(14, "Все неотправленные", "Все неотправленные", to, D::To),
      op(15, "Объединение одинаковых пациентов", "Объединение одинаковых пациентов", to, D::To),
      op(16, "Сравнение баз исходной и серверной", "Сравнение баз", compare, D::None),
      op(17, "Сравнение баз исходной и серверной с корректировкой", "Сравнение баз с корректировкой", compare,
         D::None),
      op(18, "Копирование в городской архив", "Копирование в городской архив",
         {.from = true, .bar = true, .sending = true}, D::None),
      op(19, "Получить домены", "Получение доменов (из DWRServer\\DATA)", {.from = true, .bar = true}, D::None),
      op(20, "Копирование ЭКГ из БД версии 12.35х в БД версии 12.4хх",
         "Копирование ЭКГ из БД версии 12.35х в БД версии 12.4хх",
         {.from = true, .to = true, .all = true, .bar = true, .settings = true}, D::To),
  };
}

}  // namespace

const QList<OperationInfo>& operationTable() {
  // Built on the first call and kept until the program ends, which is why the pointers handed out
  // by findOperation stay valid.
  static const QList<OperationInfo> table = makeTable();
  return table;
}

const OperationInfo* findOperation(int number) {
  for (const auto& o : operationTable())
    if (o.number == number) return &o;
  return nullptr;
}

void applyDefaultFolders(int number, const QString& dataFolder, FolderFields& fields) {
  const auto* o = findOperation(number);
  // An unknown number or an empty data folder leaves both fields as they were.
  if (!o || dataFolder.isEmpty()) return;
  // Operation 7 puts the data folder in `from` and empties `to`; operation 3 does the reverse,
  // though its dialog shows no From row. With None, as for 16, neither field is touched.
  if (o->defaults == DefaultFolder::From) {
    fields.from = dataFolder;
    fields.to.clear();
  } else if (o->defaults == DefaultFolder::To) {
    fields.from.clear();
    fields.to = dataFolder;
  }
}

}  // namespace talvesk::converter
