#include "settingsui/MaketEditor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

namespace talvesk::settingsui {

using settings::MaketLine;

namespace {
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

QTextCharFormat maketCharFormat(const MaketLine& line) {
  QTextCharFormat c;
  c.setFontFamilies({QString::fromStdString(line.font)});
  c.setFontPointSize(line.size);
  c.setFontWeight(line.style == 1 ? QFont::Bold : QFont::Normal);
  c.setFontItalic(line.style == 2);
  c.setFontUnderline(line.style == 3);
  return c;
}

Qt::Alignment maketQtAlignment(int alignment) {
  return alignment == 1 ? Qt::AlignRight : alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
}

int maketAlignmentOf(Qt::Alignment a) {
  if (a & Qt::AlignRight) return 1;
  if (a & Qt::AlignHCenter) return 2;
  return 0;
}

QString maketFontFamily(const QTextCharFormat& c) {
  const QStringList families = c.fontFamilies().toStringList();
  return families.isEmpty() ? QString() : families.first();
}

void fillMaketDocument(QTextDocument& doc, const std::vector<MaketLine>& lines) {
  doc.clear();
  QTextCursor cursor(&doc);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) cursor.insertBlock();
    QTextBlockFormat block;
    block.setAlignment(maketQtAlignment(lines[i].alignment));
    cursor.setBlockFormat(block);
    cursor.setBlockCharFormat(maketCharFormat(lines[i]));
    cursor.insertText(QString::fromStdString(lines[i].text), maketCharFormat(lines[i]));
  }
}

MaketLine maketLineOf(const QString& text, const QTextCharFormat& c, Qt::Alignment a) {
  MaketLine line;
  line.text = text.toStdString();
  line.font = maketFontFamily(c).toStdString();
  line.size = qRound(c.fontPointSize());
  line.style = settings::maketStyleOf(c.fontWeight() >= QFont::Bold, c.fontItalic(), c.fontUnderline());
  line.alignment = maketAlignmentOf(a);
  return line;
}

void applyMaketStyle(QTextDocument& doc, int caretPosition, const MaketLine& style) {
  // The whole paragraph at the caret, without its paragraph separator.
  const QTextBlock paragraph = doc.findBlock(caretPosition);
  QTextCursor cursor(paragraph);
  cursor.setPosition(paragraph.position() + paragraph.length() - 1, QTextCursor::KeepAnchor);
  cursor.setCharFormat(maketCharFormat(style));
  cursor.setBlockCharFormat(maketCharFormat(style));
  QTextBlockFormat block = cursor.blockFormat();
  block.setAlignment(maketQtAlignment(style.alignment));
  cursor.setBlockFormat(block);
}

MaketEditor::MaketEditor(std::filesystem::path dataDir) : m_dataDir(std::move(dataDir)) {
  settings::makeFirstMaket(m_dataDir);
}

void MaketEditor::show() {
  m_part = 0;
  const settings::BookProtocolLayout layout = settings::loadBookProtocol(m_dataDir);
  MaketLine word = layout.conclusion;
  word.text = "Заключение";
  fillMaketDocument(m_conclusion, {word});
  fillMaketDocument(m_header, layout.title);
}

MaketEditor::Controls MaketEditor::controlsAt(const QTextCursor& caret) {
  const QTextCharFormat c = caret.charFormat();
  Controls out;
  out.button = settings::styleButtonOf(c.fontWeight() >= QFont::Bold, c.fontItalic(), c.fontUnderline());
  out.sizeItem = settings::maketSizeItem(qRound(c.fontPointSize()));
  out.fontItem = settings::maketFontItem(maketFontFamily(c).toStdString());
  const Qt::Alignment a = caret.blockFormat().alignment();
  if (!(a & Qt::AlignJustify)) out.alignItem = settings::alignItemOf(maketAlignmentOf(a));
  return out;
}

bool MaketEditor::applyStyle(int caretPosition, int button, const QString& sizeText, const QString& fontName,
                             int alignItem, QString* error) {
  bool ok = false;
  const int size = sizeText.trimmed().toInt(&ok);
  if (!ok) {
    if (error) *error = QStringLiteral("'%1' is not a valid integer value").arg(sizeText);
    return false;
  }
  MaketLine style;
  style.style = button;
  style.size = size;
  style.font = fontName.toStdString();
  style.alignment = settings::alignmentOfItem(alignItem);
  applyMaketStyle(partDocument(), caretPosition, style);
  return true;
}

void MaketEditor::insertTag(int position, int row) {
  const auto tags = settings::fieldTags();
  if (row < 0 || row >= static_cast<int>(tags.size())) return;
  QTextCursor cursor(&m_header);
  cursor.setPosition(std::clamp(position, 0, m_header.characterCount() - 1));
  cursor.insertText(q(tags[static_cast<std::size_t>(row)].tag));
}

std::vector<MaketLine> MaketEditor::titleLines() const {
  std::vector<MaketLine> lines;
  for (QTextBlock b = m_header.firstBlock(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (!f.isValid()) continue;
      QString text = f.text();
      // An inline object (a pasted picture) is no text.
      text.remove(QChar::ObjectReplacementCharacter);
      if (text.isEmpty() && f.charFormat().isImageFormat()) continue;
      lines.push_back(maketLineOf(text, f.charFormat(), b.blockFormat().alignment()));
    }
  return lines;
}

MaketLine MaketEditor::conclusionLine() const {
  const QTextBlock b = m_conclusion.firstBlock();
  QTextCharFormat c = b.charFormat();
  if (auto it = b.begin(); !it.atEnd()) c = it.fragment().charFormat();
  MaketLine line = maketLineOf(QString(), c, b.blockFormat().alignment());
  return line;
}

bool MaketEditor::save(std::string* error) {
  settings::BookProtocolLayout layout;
  layout.conclusion = conclusionLine();
  layout.title = titleLines();
  return settings::saveBookProtocol(m_dataDir, layout, error);
}

MaketControls makeMaketControls(QObject* owner) {
  MaketControls c;
  auto* partBox = new QGroupBox(QStringLiteral("Часть"));
  auto* partLayout = new QHBoxLayout(partBox);
  c.partBox = partBox;
  c.part = new QButtonGroup(owner);
  c.part->setObjectName("rgPart");
  for (int i = 0; i < 2; ++i) {
    auto* r = new QRadioButton(i == 0 ? QStringLiteral("Титульная") : QStringLiteral("Заключение"));
    c.part->addButton(r, i);
    partLayout->addWidget(r);
  }
  c.part->button(0)->setChecked(true);

  c.styles = new QHBoxLayout;
  c.styleButtons = new QButtonGroup(owner);
  c.styleButtons->setExclusive(true);
  for (int style = 0; style < 4; ++style) {
    auto* b = new QPushButton(QStringLiteral("Аб"));
    b->setObjectName(QStringLiteral("BtnTextStyle%1").arg(style));
    b->setCheckable(true);
    QFont font = b->font();
    font.setBold(style == 1);
    font.setItalic(style == 2);
    font.setUnderline(style == 3);
    b->setFont(font);
    c.styleButtons->addButton(b, style);
    c.styles->addWidget(b);
  }
  c.styleButtons->button(0)->setChecked(true);
  auto list = [&](const char* name, std::span<const std::string_view> items, int initial) {
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    for (std::string_view item : items) box->addItem(q(item));
    box->setCurrentIndex(initial);
    c.styles->addWidget(box);
    return box;
  };
  c.size = list("cbSize", settings::maketSizeItems(),
                settings::maketSizeItem(std::stoi(std::string(settings::kInitialMaketSize))));
  c.font = list("cbFName", settings::maketFontItems(), settings::maketFontItem(settings::kInitialMaketFont));
  c.align = list("cbAlign", settings::maketAlignItems(), settings::kInitialAlignItem);
  c.styles->addStretch();

  c.header = new QTextEdit;
  c.header->setObjectName("rvHeader");
  c.header->setAcceptRichText(false);
  c.conclusion = new QTextEdit;
  c.conclusion->setObjectName("rvZakl");
  c.conclusion->setReadOnly(true);
  c.conclusion->setMaximumHeight(60);

  c.tags = new QComboBox;
  c.tags->setObjectName("cbTagsList");
  for (const settings::FieldTag& t : settings::fieldTags()) c.tags->addItem(q(t.caption));
  c.tags->setCurrentIndex(0);
  c.addTag = new QPushButton(QStringLiteral("Добавить тэг"));
  c.addTag->setObjectName("BtnAddTag");
  return c;
}

void showMaketControls(const MaketControls& c, const QTextCursor& caret) {
  const MaketEditor::Controls s = MaketEditor::controlsAt(caret);
  c.styleButtons->button(s.button)->setChecked(true);
  if (s.sizeItem >= 0) c.size->setCurrentIndex(s.sizeItem);
  if (s.fontItem >= 0) c.font->setCurrentIndex(s.fontItem);
  if (s.alignItem >= 0) c.align->setCurrentIndex(s.alignItem);
}

TFMaket::TFMaket(std::filesystem::path dataDir, QWidget* parent) : QDialog(parent), m_model(std::move(dataDir)) {
  setObjectName("FMaket");
  setWindowTitle(QStringLiteral("Шаблон"));
  auto* layout = new QVBoxLayout(this);
  m_c = makeMaketControls(this);
  m_c.size->setEditable(true);
  m_c.header->setDocument(&m_model.header());
  m_c.conclusion->setDocument(&m_model.conclusion());
  auto* tags = new QHBoxLayout;
  auto* save = new QPushButton(QStringLiteral("Сохранить"));
  save->setObjectName("RzButton1");
  tags->addWidget(m_c.tags);
  tags->addWidget(m_c.addTag);
  tags->addStretch();
  tags->addWidget(save);
  layout->addWidget(m_c.partBox);
  layout->addLayout(m_c.styles);
  layout->addWidget(m_c.header, 1);
  layout->addWidget(m_c.conclusion);
  layout->addLayout(tags);

  connect(m_c.part, &QButtonGroup::idClicked, this, [this](int id) {
    m_model.setPart(id);
    showControls();
  });
  connect(m_c.header, &QTextEdit::cursorPositionChanged, this, [this] {
    if (m_model.part() == 0) showControls();
  });
  connect(m_c.conclusion, &QTextEdit::cursorPositionChanged, this, [this] {
    if (m_model.part() == 1) showControls();
  });
  connect(m_c.styleButtons, &QButtonGroup::idClicked, this, [this] { applyStyle(); });
  for (auto* c : {m_c.size, m_c.font, m_c.align}) connect(c, &QComboBox::activated, this, [this] { applyStyle(); });
  connect(m_c.addTag, &QPushButton::clicked, this,
          [this] { m_model.insertTag(m_c.header->textCursor().position(), m_c.tags->currentIndex()); });
  connect(save, &QPushButton::clicked, this, [this] {
    std::string error;
    if (!m_model.save(&error)) QMessageBox::warning(this, windowTitle(), QString::fromStdString(error));
  });
}

void TFMaket::showEvent(QShowEvent* event) {
  m_model.show();
  m_c.part->button(0)->setChecked(true);
  m_c.header->moveCursor(QTextCursor::Start);
  showControls();
  QDialog::showEvent(event);
}

void TFMaket::showControls() {
  showMaketControls(m_c, (m_model.part() == 1 ? m_c.conclusion : m_c.header)->textCursor());
}

void TFMaket::applyStyle() {
  QTextEdit* editor = m_model.part() == 1 ? m_c.conclusion : m_c.header;
  QString error;
  if (!m_model.applyStyle(editor->textCursor().position(), m_c.styleButtons->checkedId(), m_c.size->currentText(),
                          m_c.font->currentText(), m_c.align->currentIndex(), &error))
    QMessageBox::warning(this, windowTitle(), error);
}

}  // namespace talvesk::settingsui
