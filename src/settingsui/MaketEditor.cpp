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
  QTextDocument& doc = partDocument();
  // The whole paragraph at the caret, without its paragraph separator.
  const QTextBlock paragraph = doc.findBlock(caretPosition);
  QTextCursor cursor(paragraph);
  cursor.setPosition(paragraph.position() + paragraph.length() - 1, QTextCursor::KeepAnchor);
  cursor.setCharFormat(maketCharFormat(style));
  cursor.setBlockCharFormat(maketCharFormat(style));
  QTextBlockFormat block = cursor.blockFormat();
  block.setAlignment(maketQtAlignment(style.alignment));
  cursor.setBlockFormat(block);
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

TFMaket::TFMaket(std::filesystem::path dataDir, QWidget* parent) : QDialog(parent), m_model(std::move(dataDir)) {
  setObjectName("FMaket");
  setWindowTitle(QStringLiteral("Шаблон"));
  auto* layout = new QVBoxLayout(this);

  auto* partBox = new QGroupBox(QStringLiteral("Часть"));
  auto* partLayout = new QHBoxLayout(partBox);
  m_part = new QButtonGroup(this);
  for (int i = 0; i < 2; ++i) {
    auto* r = new QRadioButton(i == 0 ? QStringLiteral("Титульная") : QStringLiteral("Заключение"));
    r->setObjectName(QStringLiteral("rgPart%1").arg(i));
    m_part->addButton(r, i);
    partLayout->addWidget(r);
  }
  m_part->button(0)->setChecked(true);

  auto* styles = new QHBoxLayout;
  m_styleButtons = new QButtonGroup(this);
  auto* styleBox = new QGroupBox(QStringLiteral("Стиль"));
  auto* styleLayout = new QHBoxLayout(styleBox);
  for (int style = 0; style < 4; ++style) {
    auto* b = new QPushButton(QStringLiteral("Аб"));
    b->setObjectName(QStringLiteral("BtnTextStyle%1").arg(style));
    b->setCheckable(true);
    QFont font = b->font();
    font.setBold(style == 1);
    font.setItalic(style == 2);
    font.setUnderline(style == 3);
    b->setFont(font);
    m_styleButtons->addButton(b, style);
    styleLayout->addWidget(b);
  }
  m_styleButtons->button(0)->setChecked(true);
  styles->addWidget(styleBox);
  auto list = [&](const char* name, const char* caption, std::span<const std::string_view> items, int initial) {
    auto* box = new QGroupBox(QString::fromUtf8(caption));
    auto* c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    for (std::string_view item : items) c->addItem(q(item));
    c->setCurrentIndex(initial);
    (new QHBoxLayout(box))->addWidget(c);
    styles->addWidget(box);
    return c;
  };
  m_size = list("cbSize", "Размер шрифта", settings::maketSizeItems(),
                settings::maketSizeItem(std::stoi(std::string(settings::kInitialMaketSize))));
  m_size->setEditable(true);
  m_font = list("cbFName", "Шрифт", settings::maketFontItems(), settings::maketFontItem(settings::kInitialMaketFont));
  m_align = list("cbAlign", "Выравнивание", settings::maketAlignItems(), settings::kInitialAlignItem);

  m_header = new QTextEdit;
  m_header->setObjectName("rvHeader");
  m_header->setAcceptRichText(false);
  m_header->setDocument(&m_model.header());
  m_conclusion = new QTextEdit;
  m_conclusion->setObjectName("rvZakl");
  m_conclusion->setReadOnly(true);
  m_conclusion->setMaximumHeight(60);
  m_conclusion->setDocument(&m_model.conclusion());

  auto* tagBox = new QGroupBox(QStringLiteral("Добавить"));
  auto* tags = new QHBoxLayout(tagBox);
  m_tags = new QComboBox;
  m_tags->setObjectName("cbTagsList");
  for (const settings::FieldTag& t : settings::fieldTags()) m_tags->addItem(q(t.caption));
  auto* addTag = new QPushButton(QStringLiteral("Добавить тэг"));
  addTag->setObjectName("BtnAddTag");
  auto* save = new QPushButton(QStringLiteral("Сохранить"));
  save->setObjectName("RzButton1");
  tags->addWidget(m_tags);
  tags->addWidget(addTag);
  tags->addStretch();
  tags->addWidget(save);

  layout->addWidget(partBox);
  layout->addLayout(styles);
  layout->addWidget(m_header, 1);
  layout->addWidget(m_conclusion);
  layout->addWidget(tagBox);

  connect(m_part, &QButtonGroup::idClicked, this, [this](int id) {
    m_model.setPart(id);
    showControls();
  });
  connect(m_header, &QTextEdit::cursorPositionChanged, this, [this] {
    if (m_model.part() == 0) showControls();
  });
  connect(m_conclusion, &QTextEdit::cursorPositionChanged, this, [this] {
    if (m_model.part() == 1) showControls();
  });
  connect(m_styleButtons, &QButtonGroup::idClicked, this, [this] { applyStyle(); });
  for (auto* c : {m_size, m_font, m_align}) connect(c, &QComboBox::activated, this, [this] { applyStyle(); });
  connect(addTag, &QPushButton::clicked, this,
          [this] { m_model.insertTag(m_header->textCursor().position(), m_tags->currentIndex()); });
  connect(save, &QPushButton::clicked, this, [this] {
    std::string error;
    if (!m_model.save(&error))
      QMessageBox::warning(this, windowTitle(), QString::fromStdString(error));
  });
}

void TFMaket::showEvent(QShowEvent* event) {
  m_model.show();
  m_part->button(0)->setChecked(true);
  m_header->moveCursor(QTextCursor::Start);
  showControls();
  QDialog::showEvent(event);
}

void TFMaket::showControls() {
  QTextEdit* editor = m_model.part() == 1 ? m_conclusion : m_header;
  const MaketEditor::Controls c = MaketEditor::controlsAt(editor->textCursor());
  m_styleButtons->button(c.button)->setChecked(true);
  if (c.sizeItem >= 0) m_size->setCurrentIndex(c.sizeItem);
  if (c.fontItem >= 0) m_font->setCurrentIndex(c.fontItem);
  if (c.alignItem >= 0) m_align->setCurrentIndex(c.alignItem);
}

void TFMaket::applyStyle() {
  QTextEdit* editor = m_model.part() == 1 ? m_conclusion : m_header;
  QString error;
  if (!m_model.applyStyle(editor->textCursor().position(), m_styleButtons->checkedId(), m_size->currentText(),
                          m_font->currentText(), m_align->currentIndex(), &error))
    QMessageBox::warning(this, windowTitle(), error);
}

}  // namespace talvesk::settingsui
