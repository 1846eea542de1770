// The names of the results record's columns, flags and code values; keep every character as is
// (several names mix Latin and Cyrillic letters, some end in a blank).
#include "analysis/NameTables.h"

namespace talvesk::analysis {

namespace {

// Entry i - 1 holds the name of parameter i, so the order is fixed: inserting a name in the middle
// shifts all later ones. Names repeat ("P" stands at 3, 24, 47 and 53), so a name can't serve as a
// key. With the size written out, a dropped entry still compiles and leaves a null pointer at the
// end.
constexpr const char* kParamNames[95] = {
    "P+", "P-", "P", "Q", "R^", "R\"", "R", "S^",
    "S\"", "S", "ST-T", "ST", "T+", "T-", "Возр", "Эл.О.",
    "Ос.P", "Ос.T", "УгST", "ВыST", "СимT", "R-S", "ВВО", "P",
    "PQ", "Q", "S", "QRS", "QT", "Ши_S", "ЧСС", "миЧСС",
    "маЧСС", "Дней", "ЭпЧСС", "ЧПС", "PQmin", "PQmax", "Сокол", "НормЭ",
    "НормД", "T+-", "А_фиб", "Трем", "RS", "СП", "P", "WPW",
    "R", "S", "T", "RS", "P", "Компл", "Мерц", "Ос.P",
    "Ос.T", "УгST", "ВыST ", "Репол", "СимT", " Пол", "Э.ось", "АДгип",
    "Диагн", "Диагн", "Ритм", "ВыскЭ", "Эпизо", "Аритм", "Э.поз", "Альт.",
    "Сниж.", "Медик", "ИзмPQ", "ПерЗо", "Конст", "Над.Э", "Н.п/т", "Н.ран",
    "ВыскН", "Жел.Э", "Ж.п/т", "Ж.п/м", "Ж.ран", "ВыскЖ", "Абер.", "А.п/т",
    "А.п/м", "А.ран", "ВыскА", "Прех ", "Тахи ", "ВырЖЭ", " N:1 ",
};

constexpr const char* kSexNames[2] = {"Муж.", "Жен."};
constexpr const char* kRhythmNames[16] = {"Нет", "Аритмия", "Мигр.?", "Трепет ?", "Мигр.водит.", "Прех.AV-бл.", "Полн.AV-бл.", "Синоаур.бл.", "AV.Мобитц-2", "Мерц.аритм.", "AV.Мобитц-1", "SA-бл.Венке", "Треп. прав.", "Треп.не пр.", "Предс.тахи.", "Бл_предс_Э."};
constexpr const char* kWaveShapeNames[11] = {"отсутств.", "положит.", "отрицат.", "двухфазн.", "двухгорб.", "с зазубр.", "сглажен", " QS ", " RS ", "слабо-отр.", " Qr "};
constexpr const char* kHeartPositionNames[7] = {"", "промежут.", "вертикальн.", "полувертик.", "полугоризонт", "горизонт.", "неопред."};
constexpr const char* kPressureNames[3] = {"нет", "в норме", "высокое"};
constexpr const char* kSharpnessNames[2] = {"острый", "не острый"};
constexpr const char* kRateNames[3] = {"нет", "брадик", "тахик"};
// The blank in "нет " brings it to the four characters of the other two names.
constexpr const char* kPresenceNames[3] = {"нет ", "есть", "ярко"};
constexpr const char* kEarlyBeatNames[4] = {"нет ", "ранн", "Р/Т", "встав"};
constexpr const char* kPolytopyNames[4] = {"нет ", "политоп", "парасист ?", "парасист"};
constexpr const char* kSeverityNames[3] = {"нет", "невыражен", "выраженная"};
// The "нет" entry comes last here, as value 6, and is the one name not padded to seven characters.
constexpr const char* kFlutterGradeNames[6] = {"P-блок ", "мелко  ", "ярко   ", "Не_треп", "Трепет ", "нет"};
constexpr const char* kSTSlopeNames[5] = {"горизонтальн", "косо вверх", "косо вниз", "бугр вверх", "бугр вниз"};
// Down comes before up here, the reverse of the up, down order in kSTSlopeNames.
constexpr const char* kSTBulgeNames[3] = {"ровный", "вып вниз", "вып вверх"};
constexpr const char* kSymmetryNames[2] = {"симметричный", "несимметричный"};
// Value 0 is a real type and "Отсутствуют" is value 3, so a zero test doesn't find the absent
// case.
constexpr const char* kConstitutionNames[4] = {"Нормостеник", "Гиперстеник", "Астеник ", "Отсутствуют"};
constexpr const char* kMedicationNames[9] = {"сердечные гликозиды", "хинидин", "кордарон", "пр. антиритмические", "нитропрепараты", "Антогонисты Ca", "Б-блокаторы", "антигипертензионные", "диуретики"};
constexpr const char* kExtrasystoleNames[6] = {"Нет", "Единичн ", "Тригемин.", "Бигемин.", "Парная", "Более одной"};
constexpr const char* kEpisodeNames[6] = {"Нет", "AV-ритм", "Надж.ритм", "Мерц.аритм", "Надж.абер", "Жел.ритм"};
constexpr const char* kBlockNames[4] = {"Нет", "БПН", "БЛН", "WPW"};
constexpr const char* kImpulseNames[4] = {"Нет", "Импульс", "Экстр-я", "зам Импульс"};
constexpr const char* kAxisClassNames[9] = {"не опр.", "резко вправо", "откл.вправо", "вертикальная", "нормальная", "горизонтальная", "откл.влево", "резко влево", "SI-SII-SIII"};
}  // namespace

// Parameter 95 reads kParamNames[94]. Outside 1..95 the result is an empty view, not the nullopt a
// NameTable gives. The views point at string literals and stay valid for the whole run.
std::string_view ParamNames(int i) { return i >= 1 && i <= 95 ? kParamNames[i - 1] : std::string_view{}; }

// The span refers to the array without copying it and takes its length from it, so last() follows
// when a name is appended. The header's extern declaration gives these const objects external
// linkage.
const NameTable SexNames{1, kSexNames};
const NameTable RhythmNames{0, kRhythmNames};
const NameTable WaveShapeNames{1, kWaveShapeNames};
const NameTable HeartPositionNames{0, kHeartPositionNames};
const NameTable PressureNames{0, kPressureNames};
const NameTable SharpnessNames{1, kSharpnessNames};
// Counting starts at 1, so "нет" is value 1 and value 0 gives nullopt; in PressureNames "нет" is
// value 0.
const NameTable RateNames{1, kRateNames};
const NameTable PresenceNames{1, kPresenceNames};
const NameTable EarlyBeatNames{1, kEarlyBeatNames};
const NameTable PolytopyNames{1, kPolytopyNames};
const NameTable SeverityNames{1, kSeverityNames};
const NameTable FlutterGradeNames{1, kFlutterGradeNames};
const NameTable STSlopeNames{1, kSTSlopeNames};
const NameTable STBulgeNames{1, kSTBulgeNames};
const NameTable SymmetryNames{1, kSymmetryNames};
const NameTable ConstitutionNames{0, kConstitutionNames};
const NameTable MedicationNames{1, kMedicationNames};
// Value 4 reads names[4 - 1], "Бигемин."; starting from 0 would turn it into "Парная".
const NameTable ExtrasystoleNames{1, kExtrasystoleNames};
const NameTable EpisodeNames{1, kEpisodeNames};
const NameTable BlockNames{1, kBlockNames};
const NameTable ImpulseNames{1, kImpulseNames};
// Starts at 0 with nine names, so last() is 0 + 9 - 1 = 8 and value 9 gives nullopt.
const NameTable AxisClassNames{0, kAxisClassNames};

}  // namespace talvesk::analysis
