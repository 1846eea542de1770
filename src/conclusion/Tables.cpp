/*
 * Holds the Russian texts that answers and explanations are built from, and turns numeric codes
 * into them. The public tables are plain arrays indexed directly by number. Coded values take two
 * steps: codeValueName settles codes 19, 20 and 30 itself, and for the rest asks valueNames for
 * the word list of the code, then indexes that list with the value. The position of an entry is
 * its meaning, so inserting or reordering entries changes what existing numbers print. An unknown
 * code gives an empty string, not an error.
 */
#include "conclusion/Tables.h"

#include <cstdio>
#include <vector>

#include "core/TextTables.h"

namespace talvesk::conclusion {

// The extern declarations in the header give these tables external linkage. A const object at
// namespace scope is otherwise private to its source file, and other users would fail to link.
const std::array<std::string_view, 9> RegionNames = {
    "", "передней", "нижней", "перегородочной", "верхушечной", "боковой", "высокой передн.", "задней",
    "передне-перегород."};

const std::array<std::string_view, 13> LeadNames = {"", "I", "II", "III", "aVR", "aVL", "aVF",
                                                    "V1", "V2", "V3", "V4", "V5", "V6"};

// Phrase 9 opens a bracket and phrase 8 closes it, so the pair encloses a value although their
// numbers run the other way.
const std::array<std::string_view, 10> AnswerPhrases = {
    " Исключить ",
    " Очаговые изменения миокарда ",
    " в прединфарктной зоне ",
    " обшир. передне-нижн. ",
    " глубок. перегородочн. ",
    " циркулярно-верхушечн. ",
    " обшир. передн. ",
    " обл. ",
    " уд/мин.) ",
    " (ЧПС ",
};

// A permutation of 0..8: regions 2 and 6 trade places against numeric order, and the unnamed 0
// comes last. Each number must stay in the list exactly once, or a walk through it repeats or
// drops a region.
const std::array<int, 9> RegionPrintOrder = {1, 6, 3, 4, 5, 2, 7, 8, 0};

// The index is not a plain scale of urgency: 0 is a refusal, 1 to 7 rise from a normal variant to
// an urgent visit, and 8 advises further recording.
const std::array<std::string_view, 9> ScreeningGradeTexts = {
    "Отказ ",
    "Вариант нормы ",
    "Не существенные изменения. Обращения к врачу не требуется ",
    "Не существенная патология. При наличии жалоб обратиться к врачу",
    "Обратиться к врачу в ближайшее время",
    "Обратиться к врачу в течении 1-2 дней",
    "Обратиться к врачу в течении 1-2 дней, но при наличии жалоб -срочно",
    "Срочно обратиться к врачу ",
    "Рекомендация по доснятию ",
};

// Some short names occur twice, for example "P" at 3 and 24 and "Q" at 4 and 26, so a parameter
// can't be found back from its text.
const std::array<std::string_view, 47> ParameterNames = {
    "",     "P+",   "P-",    "P",     "Q",    "R^",    "R\"",   "R",     "S^",   "S\"",   "S",   "ST-T",
    "ST",   "T+",   "T-",    "Возр",  "Эл.О.", "Ос.P", "Ос.T",  "УгST",  "ВыST", "СимT",  "R-S", "ВВО",
    "P",    "PQ",   "Q",     "S",     "QRS",  "QT",    "Ши_S",  "ЧСС",   "миЧСС", "маЧСС", "Дней", "ЭпЧСС",
    "ЧПС",  "PQmin", "PQmax", "Сокол", "НормЭ", "НормД", "T+-",  "А_фиб", "Трем", "RS",    "СП"};

// Indexed by the same parameter numbers as ParameterNames, but it ends at 21 and is blank below
// 15.
const std::array<std::string_view, 22> LongParameterNames = {
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    " Возраст ", "Элект.Ось", "Острота P", "Острота T", "Угол ST ", "Выпукл.ST", "Симметр Т"};

const std::array<std::string_view, 6> OperatorTexts = {"", " < ", " <= ", " > ", " >= ", " отл"};

// Modes 6, 7, 8 and 10 share one text, so the printed words alone don't tell which mode a rule
// used.
const std::array<std::string_view, 11> LeadModeTexts = {
    "", "в этом  ", "в", "во всех", "во всех указ.", "во всех, кроме указ.", "хоть в ", "хоть в ", "хоть в ",
    "в двух из указ.", "хоть в "};

namespace {

// With fewer entries than 50 the array still compiles and ends in empty names, so a dropped entry
// shifts the later codes silently.
const std::array<std::string_view, 50> kCodeNames = {
    "",
    " P ", " WPW ", " R ", " S ", " T ", " RS ", " P ",
    " Комплекс ", " Мерцание ", " P ", " T ", " ST ", " ST ", " Ранняя реполяр.", " T ", " Пол ",
    " Электр.ось ", " АД ", " Диагноз: ", " Диагноз: ", " Ритм: ", " Выск.Эпизод", " Эпизод ", " Аритмия ",
    " Э.позиция ", " Альтернац ", " Сниж. ЭКГ ", " Медикамент ", " PQ нестаб.", " Перех.Зона ", " Коституция ",
    " Надж.Эк ", " Н.Э. политопн ", " Н.Э. ранняя ", " Выск. Н.Э", " Жел.Эк ", " ЖЭ.политопн", " ЖЭ.полим. ",
    " ЖЭ.ранн. ", " Выск.Ж.", " Абер.Эк ", " А.политопн", " А.полим. ", " А.ранн. ", " Выск.А.", " Прех.",
    " Брад_Тах", " Выр_ЖЭ", " N:1"};

using Names = std::vector<std::string_view>;  // index = code value

// These lists are vectors built at program start, unlike the arrays above, so codeValueName must
// not be called from a static initialiser in another source file.
const Names kForms = {"", "отсутств.", "положит.", "отрицат.", "двухфазн.", "двухгорб.", "с зазубр.", "сглажен",
                      " QS ", " RS ", "слабо-отр.", " Qr "};
const Names kPresence = {"", "нет ", "есть", "ярко"};
const Names kFlutter = {"", "P-блок ", "мелко  ", "ярко   ", "Не_треп", "Трепет "};
const Names kSharp = {"", "острый", "не острый"};
const Names kSlope = {"", "горизонтальн", "косо вверх", "косо вниз", "бугр вверх", "бугр вниз"};
const Names kBend = {"", "ровный", "вып вниз", "вып вверх"};
const Names kSymmetry = {"", "симметричный", "несимметричный"};
const Names kSex = {"", "Муж.", "Жен."};
// Value 0 has a printable text here and in kPressure, kRhythm and kConstitution; in the other
// lists it prints nothing.
const Names kAxis = {"не опр.", "резко вправо", "откл.вправо", "вертикальная", "нормальная", "горизонтальная",
                     "откл.влево", "резко влево", "SI-SII-SIII"};
const Names kPressure = {"нет", "в норме", "высокое"};
const Names kRhythm = {"Нет", "Аритмия", "Мигр.?", "Трепет ?", "Мигр.водит.", "Прех.AV-бл.", "Полн.AV-бл.",
                       "Синоаур.бл.", "AV.Мобитц-2", "Мерц.аритм.", "AV.Мобитц-1", "SA-бл.Венке", "Треп. прав.",
                       "Треп.не пр.", "Предс.тахи.", "Бл_предс_Э."};
const Names kEpisode = {"", "Нет", "AV-ритм", "Надж.ритм", "Мерц.аритм", "Надж.абер", "Жел.ритм"};
const Names kIrregular = {"", "нет", "невыражен", "выраженная"};
const Names kPosition = {"", "промежут.", "вертикальн.", "полувертик.", "полугоризонт", "горизонт.", "неопред."};
const Names kMedication = {"", "сердечные гликозиды", "хинидин", "кордарон", "пр. антиритмические",
                           "нитропрепараты", "Антогонисты Ca", "Б-блокаторы", "антигипертензионные", "диуретики"};
const Names kConstitution = {"Нормостеник", "Гиперстеник", "Астеник ", "Отсутствуют"};
const Names kEctopy = {"", "Нет", "Единичн ", "Тригемин.", "Бигемин.", "Парная", "Более одной"};
const Names kEarly = {"", "нет ", "ранн", "Р/Т", "встав"};
const Names kEscape = {"", "Нет", "Импульс", "Экстр-я", "зам Импульс"};
const Names kPolytopic = {"", "нет ", "политоп", "парасист ?", "парасист"};
const Names kConduction = {"", "Нет", "БПН", "БЛН", "WPW"};
const Names kRate = {"", "нет", "брадик", "тахик"};
const Names kRatio = {"", "нет", "2:1", "3,4:1"};

// Several codes share a list, so editing one list changes the wording for all of them. Null means
// the code has no list; within 1..49 that holds for 19, 20 and 30, which codeValueName handles
// before it calls this.
const Names* valueNames(int code) {
  switch (code) {
    case 1: case 3: case 4: case 5: case 6: case 7: case 8: return &kForms;
    case 2: case 14: case 22: case 26: case 27: case 29: case 33: case 38: case 42: case 43: case 48: return &kPresence;
    case 9: return &kFlutter;
    case 10: case 11: return &kSharp;
    case 12: return &kSlope;
    case 13: return &kBend;
    case 15: return &kSymmetry;
    case 16: return &kSex;
    case 17: return &kAxis;
    case 18: return &kPressure;
    case 21: return &kRhythm;
    case 23: return &kEpisode;
    case 24: return &kIrregular;
    case 25: return &kPosition;
    case 28: return &kMedication;
    case 31: return &kConstitution;
    case 32: case 36: case 41: return &kEctopy;
    case 34: case 39: case 44: return &kEarly;
    case 35: case 40: case 45: return &kEscape;
    case 37: return &kPolytopic;
    case 46: return &kConduction;
    case 47: return &kRate;
    case 49: return &kRatio;
    default: return nullptr;
  }
}

}  // namespace

// The width is a minimum and never cuts digits: fixed(3.14159, 6, 2) gives "  3.14", while
// fixed(123456.7, 5, 1) gives all eight characters of "123456.7". Text beyond 63 characters is cut
// by the buffer size.
std::string fixed(double x, int width, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, x);
  return buf;
}

std::string codeName(int code) {
  return code >= 1 && code <= 49 ? std::string(kCodeNames[static_cast<std::size_t>(code)]) : std::string();
}

// For example, code 9 with value 5 selects kFlutter and returns "Трепет ", with its trailing
// blank.
std::string codeValueName(int code, int v) {
  if (code == 19 || code == 20)
    return v >= 0 && static_cast<std::size_t>(v) < BuiltInDiagnosisNames.size()
               ? std::string(BuiltInDiagnosisNames[static_cast<std::size_t>(v)])
               : std::string();
  // The value is itself the chest lead number, so 4 becomes "V4" without a table.
  if (code == 30) return "V" + std::to_string(v);
  const Names* names = valueNames(code);
  // The sign is tested before the cast, since a negative value would turn into a huge index.
  if (!names || v < 0 || static_cast<std::size_t>(v) >= names->size()) return {};
  return std::string((*names)[static_cast<std::size_t>(v)]);
}

}  // namespace talvesk::conclusion
