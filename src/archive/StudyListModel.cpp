/*
 * Feeds the study list to a Qt view from one of two sources. showQuery runs a statement once and
 * keeps its rows, so a row number indexes m_rows. showGenerator keeps only a count: row n stands
 * for id n + 1, and data() goes through rowAt(), which reads blocks of ids into m_cache when they
 * are first shown. Both replace the state between beginResetModel and endResetModel, and only once
 * their statement has run, so a failed call leaves the shown list alone. The connection is kept by
 * pointer and must outlive a generator list.
 */
#include "archive/StudyListModel.h"

#include <array>

#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::archive {

namespace {

constexpr std::array<int, kListColumns> kWeights = {70, 200, 90, 60, 38, 38, 220, 130, 130, 130, 130, 130, 130};

StudyRow rowOf(const db::Query& q) {
  StudyRow r;
  auto text = [&](const char* c) { return q.value(QString::fromLatin1(c)).toString().trimmed(); };
  r.id = q.value(QStringLiteral("id")).toInt();
  r.present = true;
  r.fam = text("fam");
  r.name = text("name");
  r.pname = text("pname");
  r.input = q.value(QStringLiteral("inpdate")).toDateTime();
  r.birth = q.value(QStringLiteral("gr")).toDate();
  r.gender = q.value(QStringLiteral("gender")).toInt();
  r.consulting = q.value(QStringLiteral("consulting")).toInt();
  r.isdecision = q.value(QStringLiteral("isdecision")).toInt();
  r.comment = text("comment");
  r.card = text("card");
  r.doctor = text("doctorn");
  r.area = text("arean");
  r.otdel = text("otdeln");
  r.consultant = text("consultantn");
  r.workPlace = text("work_place");
  r.source = text("source");
  r.fromip = text("fromip");
  r.pid = q.value(QStringLiteral("pid")).toInt();
  const QVariant type = q.value(QStringLiteral("TYPE"));
  // A missing or null type becomes -1, because a plain toInt() would give 0, which is itself one
  // of the ECG types StudyLoader.cpp reads.
  r.ecgType = type.isValid() && !type.isNull() ? type.toInt() : -1;
  return r;
}

bool run(db::Connection& c, const ListQuery& lq, db::Query& q, QString* error) {
  for (const auto& [name, value] : lq.params) q.bind(name, value);
  if (q.exec()) return true;
  if (error) *error = q.error();
  return false;
}

}  // namespace

QString columnCaption(int column, const ListOptions& o) {
  switch (column) {
    case 0: return QStringLiteral(" № ");
    case 1: return QStringLiteral("Ф. И. О.");
    case 2: return QStringLiteral("Дата");
    case 3: return QStringLiteral("Г. р.");
    case 4: return QStringLiteral("Пол");
    case 5: return QStringLiteral("Закл.");
    case 6: return QStringLiteral("Комментарий");
    case 7: return QStringLiteral("Врач");
    case 8: return o.VvPalata ? QStringLiteral("Палата") : QStringLiteral("Участок");
    case 9: return QStringLiteral("Отделение");
    case 10: return QStringLiteral("Место работы");
    case 11: return QStringLiteral("Источник");
    case 12: return QStringLiteral("Консультант");
    default: return {};
  }
}

std::vector<int> columnWidths(int available, const ListOptions& o) {
  std::array<int, kListColumns> w = kWeights;
  if (!o.VvOtdel) w[9] = 0;
  if (!o.ShWork) w[10] = 0;
  if (!o.ShSource) w[11] = 0;
  if (!o.ShowConsultant) w[12] = 0;
  long long sum = 0;
  for (int v : w) sum += v;
  std::vector<int> out;
  // The product is widened so it cannot overflow int, and the sum cannot be 0 because columns 0 to
  // 8 keep their weights. With columns 9 to 12 hidden the sum is 976, so at 1000 pixels column 1
  // gets 200 * 1000 / 976 = 204. Truncation can leave a few pixels unused.
  for (int v : w) out.push_back(static_cast<int>(static_cast<long long>(v) * available / sum));
  return out;
}

QString countLine(int rows, bool localDatabase) {
  return QStringLiteral("Список пациентов. Найдено записей - %1%2")
      .arg(rows)
      .arg(localDatabase ? QStringLiteral("   Локальная база") : QStringLiteral("   Городской архив"));
}

StudyListModel::StudyListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Options change captions and cell texts but not the set of rows, so change signals are enough and
// no reset is needed. An empty list has no valid corner indexes, hence the row test.
void StudyListModel::setOptions(const ListOptions& o) {
  m_options = o;
  emit headerDataChanged(Qt::Horizontal, 0, kListColumns - 1);
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, kListColumns - 1));
}

void StudyListModel::clear() {
  beginResetModel();
  m_source = Source::None;
  m_count = 0;
  m_rows.clear();
  m_cache.clear();
  m_blocksRead.clear();
  endResetModel();
}

bool StudyListModel::showGenerator(db::Connection& c, QString* error) {
  // A step of 0 reads the generator without advancing it; any other step would use up study ids
  // each time the list is opened.
  db::Query q(c, "SELECT GEN_ID(gen_study_id, 0) FROM rdb$database");
  if (!q.exec() || !q.next()) {
    if (error) *error = q.error();
    return false;
  }
  beginResetModel();
  m_connection = &c;
  m_source = Source::Generator;
  m_count = static_cast<int>(std::max<qlonglong>(0, q.value(0).toLongLong()));
  m_rows.clear();
  m_cache.clear();
  m_blocksRead.clear();
  m_lastError.clear();
  endResetModel();
  return true;
}

bool StudyListModel::showQuery(db::Connection& c, const ListQuery& lq, QString* error) {
  db::Query q(c, db::SqlText::trusted(lq.text));
  if (!run(c, lq, q, error)) return false;
  std::vector<StudyRow> rows;
  while (q.next()) rows.push_back(rowOf(q));
  beginResetModel();
  m_connection = &c;
  m_source = Source::Query;
  m_rows = std::move(rows);
  m_count = static_cast<int>(m_rows.size());
  m_cache.clear();
  m_blocksRead.clear();
  m_lastError.clear();
  endResetModel();
  return true;
}

void StudyListModel::appendRows(std::vector<StudyRow> rows) {
  if (m_source != Source::Query || rows.empty()) return;
  // The last row given to Qt is inclusive: 3 rows added to 10 are announced as 10 to 12. m_count
  // must hold the new total before endInsertRows, since the view may ask for it at once. A
  // generator list takes no extra rows because its row numbers are its ids.
  beginInsertRows({}, m_count, m_count + static_cast<int>(rows.size()) - 1);
  for (StudyRow& r : rows) m_rows.push_back(std::move(r));
  m_count = static_cast<int>(m_rows.size());
  endInsertRows();
}

void StudyListModel::setRowsReady(bool on) {
  if (m_rowsReady == on) return;
  m_rowsReady = on;
  // Column 0 is left out because the number is shown whether rows are ready or not.
  if (rowCount() > 0) emit dataChanged(index(0, 1), index(rowCount() - 1, kListColumns - 1));
}

int StudyListModel::studyIdAt(int row) const {
  if (row < 0 || row >= m_count) return 0;
  return m_source == Source::Generator ? row + 1 : m_rows[static_cast<std::size_t>(row)].id;
}

int StudyListModel::rowOfStudy(int id) const {
  if (m_source == Source::Generator) return id >= 1 && id <= m_count ? id - 1 : -1;
  for (std::size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].id == id) return static_cast<int>(i);
  return -1;
}

void StudyListModel::readBlock(int firstId) const {
  if (m_blocksRead.count(firstId) || !m_connection) return;
  // The block is marked before its query runs, so a failing block is not queried again on each
  // repaint. It is tried again only after the list is reset.
  m_blocksRead[firstId] = true;
  ++m_queries;
  const ListQuery lq = idRangeQuery(firstId, firstId + kBlock - 1);
  db::Query q(*m_connection, db::SqlText::trusted(lq.text));
  QString error;
  if (!run(*m_connection, lq, q, &error)) {
    m_lastError = error;
    return;
  }
  while (q.next()) {
    StudyRow r = rowOf(q);
    m_cache[r.id] = std::move(r);
  }
}

const StudyRow* StudyListModel::rowAt(int row) const {
  if (row < 0 || row >= m_count) return nullptr;
  if (m_source == Source::Query) return &m_rows[static_cast<std::size_t>(row)];
  const int id = row + 1;
  // Finds the first id of the block that holds this one: id 131 gives (130 / 64) * 64 + 1 = 129,
  // so ids 129 to 192 are read together.
  readBlock(((id - 1) / kBlock) * kBlock + 1);
  const auto it = m_cache.find(id);
  if (it != m_cache.end()) return &it->second;
  // An id without a study, or one whose block failed, gets a cached placeholder with present
  // false, so only its number is shown. Map nodes do not move, so the returned pointer stays good
  // while other blocks are read, until the cache is cleared.
  StudyRow& empty = m_cache[id];
  empty.id = id;
  return &empty;
}

int StudyListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_count; }

int StudyListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kListColumns; }

QString StudyListModel::cellText(const StudyRow& r, int column) const {
  if (column == 0) return r.id == 0 ? QString() : QString::number(r.id);  // a centre row has no number yet
  if (!r.present) return {};
  switch (column) {
    case 1: return QStringList{r.fam, r.name, r.pname}.join(QLatin1Char(' '));
    case 2: return r.input.date().toString(QStringLiteral("dd.MM.yyyy"));
    case 3: return r.birth.toString(QStringLiteral("dd.MM.yyyy"));
    case 4: return r.gender < 1 ? QStringLiteral("Ж") : QStringLiteral("М");
    case 5: return r.consulting > 0 ? QStringLiteral("+") : (r.isdecision < 1 ? QStringLiteral("-") : QStringLiteral("+"));
    case 6: return m_options.VyvodCard ? r.card : r.comment;
    case 7: return r.doctor;
    case 8: return m_options.SenderColumn ? r.fromip : r.area;
    case 9: return r.otdel;
    case 10: return r.workPlace;
    case 11: return r.source;
    case 12: return r.consultant;
    default: return {};
  }
}

QVariant StudyListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_count) return {};
  // The number is answered without rowAt(), so painting column 0 never causes a database read.
  if (index.column() == 0) return studyIdAt(index.row());
  if (!m_rowsReady) return {};
  const StudyRow* r = rowAt(index.row());
  return r ? QVariant(cellText(*r, index.column())) : QVariant();
}

QVariant StudyListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
  return columnCaption(section, m_options);
}

}  // namespace talvesk::archive
