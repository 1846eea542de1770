#pragma once
// The book-protocol layout editor: the title lines of maket.dta and the
// conclusion style of zakl.dta as two rich-text documents, the style
// controls' state at the caret, applying a style to the paragraph at the
// caret, inserting field tags and saving both files. MaketEditor holds the
// logic; TFMaket ("Шаблон") only shows it. The settings window's layout page
// uses the same record <-> format helpers.

#include <QDialog>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/BookProtocol.h"

class QButtonGroup;
class QComboBox;
class QHBoxLayout;
class QPushButton;
class QTextEdit;

namespace talvesk::settingsui {

// A layout record as rich-text formats and back.
QTextCharFormat maketCharFormat(const settings::MaketLine& line);
Qt::Alignment maketQtAlignment(int alignment);
int maketAlignmentOf(Qt::Alignment a);  // justified counts as left
QString maketFontFamily(const QTextCharFormat& c);
// One paragraph per record, the cursor left at the start.
void fillMaketDocument(QTextDocument& doc, const std::vector<settings::MaketLine>& lines);
// The record of a piece of text in a format and a paragraph alignment.
settings::MaketLine maketLineOf(const QString& text, const QTextCharFormat& c, Qt::Alignment a);
// Gives the whole paragraph at `caretPosition` the record's font and alignment.
void applyMaketStyle(QTextDocument& doc, int caretPosition, const settings::MaketLine& style);

class MaketEditor {
 public:
  // Writes the first maket.dta when the data folder has none.
  explicit MaketEditor(std::filesystem::path dataDir);

  QTextDocument& header() { return m_header; }
  QTextDocument& conclusion() { return m_conclusion; }
  int part() const { return m_part; }  // 0 "Титульная", 1 "Заключение"
  void setPart(int part) { m_part = part; }
  QTextDocument& partDocument() { return m_part == 1 ? m_conclusion : m_header; }

  // Reloads both files; the part becomes the title.
  void show();

  // What the style controls show for the caret: the style button, and the
  // items of the size, font and alignment lists (-1: leave the list as it is).
  struct Controls {
    int button = 0, sizeItem = -1, fontItem = -1, alignItem = -1;
    bool operator==(const Controls&) const = default;
  };
  static Controls controlsAt(const QTextCursor& caret);

  // Applies the controls' style to the whole paragraph at the caret of the
  // part's editor. A size that is not a whole number changes nothing.
  bool applyStyle(int caretPosition, int button, const QString& sizeText, const QString& fontName, int alignItem,
                  QString* error = nullptr);

  // The tag of list row `row` at `position` of the title, whatever the part;
  // no row inserts nothing.
  void insertTag(int position, int row);

  // The records to save: one per piece of text of the title (a paragraph of
  // a regular and a bold word gives two), and the conclusion's style.
  std::vector<settings::MaketLine> titleLines() const;
  settings::MaketLine conclusionLine() const;
  // Writes zakl.dta and maket.dta; false with the reason when a file cannot
  // be written.
  bool save(std::string* error = nullptr);

 private:
  std::filesystem::path m_dataDir;
  QTextDocument m_header, m_conclusion;
  int m_part = 0;
};

// The controls of the layout editor, shared by TFMaket and the settings
// window's layout page; the caller lays them out and connects them.
struct MaketControls {
  QButtonGroup* part = nullptr;          // "Титульная" 0, "Заключение" 1
  QWidget* partBox = nullptr;            // "Часть"
  QButtonGroup* styleButtons = nullptr;  // BtnTextStyle0..3
  QHBoxLayout* styles = nullptr;         // the style buttons and the three lists
  QComboBox* size = nullptr;
  QComboBox* font = nullptr;
  QComboBox* align = nullptr;
  QTextEdit* header = nullptr;
  QTextEdit* conclusion = nullptr;
  QComboBox* tags = nullptr;
  QPushButton* addTag = nullptr;
};
MaketControls makeMaketControls(QObject* owner);
// Shows the controls' state at the caret.
void showMaketControls(const MaketControls& c, const QTextCursor& caret);

// The editor window "Шаблон".
class TFMaket : public QDialog {
 public:
  explicit TFMaket(std::filesystem::path dataDir, QWidget* parent = nullptr);
  MaketEditor& model() { return m_model; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showControls();
  void applyStyle();
  MaketEditor m_model;
  MaketControls m_c;
};

}  // namespace talvesk::settingsui
