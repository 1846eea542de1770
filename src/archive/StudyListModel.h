#pragma once
// The study list of the archive as a virtual Qt model: the view asks for the
// rows it shows, and the model reads only those. The list of every study
// takes its length from the study generator and reads the shown ids in small
// keyed blocks, so a large archive opens at once; the search lists run their
// query once and keep its rows.

#include <QAbstractTableModel>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <map>
#include <vector>

#include "archive/StudyListQuery.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::archive {

inline constexpr int kListColumns = 13;

// Settings that decide what the columns show.
struct ListOptions {
  bool VyvodCard = false;       // column 6 shows the card number instead of the comment
  bool VvPalata = false;        // column 8 is "Палата"
  bool VvOtdel = false;         // columns 9..12 shown
  bool ShWork = false;
  bool ShSource = false;
  bool ShowConsultant = false;
  bool SenderColumn = false;    // started with "-A": column 8 shows the sender
};

QString columnCaption(int column, const ListOptions& o);
// Widths of the 13 columns for `available` pixels: trunc(weight x A / S);
// the hidden columns 9..12 get 0.
std::vector<int> columnWidths(int available, const ListOptions& o);

// "Список пациентов. Найдено записей - N" and the database suffix.
QString countLine(int rows, bool localDatabase);

struct StudyRow {
  int id = 0;
  bool present = false;  // false: an id of the generator without a study
  QString fam, name, pname;
  QDateTime input;
  QDate birth;
  int gender = 0;
  int consulting = 0;
  int isdecision = 0;
  QString comment, card, doctor, area, otdel, consultant, workPlace, source, fromip;
  int pid = 0;
  int ecgType = -1;
};

class StudyListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum class Source { None, Generator, Query };
  static constexpr int kBlock = 64;

  explicit StudyListModel(QObject* parent = nullptr);

  void setOptions(const ListOptions& o);
  const ListOptions& options() const { return m_options; }

  // Every study id up to the generator's value; rows are read as they are shown.
  bool showGenerator(db::Connection& c, QString* error);
  // The rows of a list query, read at once.
  bool showQuery(db::Connection& c, const ListQuery& q, QString* error);
  void clear();
  // Rows that are no study of the database (the centre's measurements of
  // the listed patient, id 0) after the rows of a list query.
  void appendRows(std::vector<StudyRow> rows);

  Source source() const { return m_source; }
  // While false, rows show only their number and nothing is read.
  void setRowsReady(bool on);
  bool rowsReady() const { return m_rowsReady; }

  int studyIdAt(int row) const;
  // The row of a study id, -1 when it is not listed.
  int rowOfStudy(int id) const;
  // The row's data (reading its block in the generator list); null when out of range.
  const StudyRow* rowAt(int row) const;
  // Row queries run so far (each block counts once).
  int queriesRun() const { return m_queries; }
  // The last reading error of a row block (the rows then show their numbers).
  const QString& lastError() const { return m_lastError; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  QString cellText(const StudyRow& r, int column) const;

 private:
  void readBlock(int firstId) const;

  ListOptions m_options;
  Source m_source = Source::None;
  db::Connection* m_connection = nullptr;
  int m_count = 0;
  bool m_rowsReady = true;
  std::vector<StudyRow> m_rows;                 // query source
  mutable std::map<int, StudyRow> m_cache;      // generator source, by id
  mutable std::map<int, bool> m_blocksRead;     // first id of each block read
  mutable int m_queries = 0;
  mutable QString m_lastError;
};

}  // namespace talvesk::archive
