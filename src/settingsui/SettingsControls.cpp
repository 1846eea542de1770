/*
 * Holds the constant table behind the settings window's controls and translates between what a
 * list displays and what a key stores. A row ties a page and a caption either to a settings key or
 * to an option flag number, and a choice row also carries its items. The presenter asks
 * choiceIndex which position shows the stored value and, after a selection, asks choiceValue what
 * to store. Items may therefore be reordered freely, but giving an item another number changes the
 * meaning of files already written. The tables are static, so the spans and pointers handed out
 * stay valid while the program runs.
 */
#include "settingsui/SettingsControls.h"

#include <algorithm>
#include <cctype>

namespace talvesk::settingsui {
namespace {

// Items in list order with the values they store. The constitution list
// names hypersthenic before normosthenic, while the stored 0 is normosthenic.
constexpr ChoiceItem kSex[] = {{"мужской", 0}, {"женский", 1}};
// Position and value differ here: a stored 0 is found at position 1, and picking position 0 stores
// 1. Code that took the position for the value would swap the first two types.
constexpr ChoiceItem kConstitution[] = {{"Гиперстеник", 1}, {"Нормостеник", 0}, {"Астеник", 2}};
// The values 0 and 1 suit a key kept as a switch as well as one kept as a number, because the
// presenter turns a non-zero value into true for a switch. A third item would need a key kept as a
// number.
constexpr ChoiceItem kFullName[] = {{"Фамилия, имя, отчество в отдельных полях", 0}, {"ФИО одной строкой", 1}};
constexpr ChoiceItem kRepeatRegistration[] = {{"Повторная регистрация заменяет ЭКГ", 0},
                                              {"Повторная регистрация создаёт новую запись", 1}};
// The values equal the positions here, but nothing relies on that: the lookup still goes through
// choiceIndex. A new item can stand anywhere in the list as long as it gets an unused number.
constexpr ChoiceItem kGridType[] = {{"стандартная", 0},
                                    {"миллиметровая, метки через 10 и 5 мм", 1},
                                    {"миллиметровая, метки через 25 и 5 мм", 2}};
// The second item refers to dots per centimetre, which are kept under a key of their own,
// PixelPerCentimetr. Choosing an item changes GridSize alone and leaves that number as it is.
constexpr ChoiceItem kGridSize[] = {{"10 секунд на экран при 50 мм/сек", 0}, {"точек на сантиметр", 1}};
// The value 2 is the one other code depends on: from 2 upwards dynamicsLayout switches the work
// place to its series captions, and in project type 1 the save then turns AnalisDin off. The
// values 0 and 1 are treated alike in both places.
constexpr ChoiceItem kDynamics[] = {
    {"без динамики", 0}, {"выбор вручную одной ЭКГ для динамики", 1}, {"анализ по серии", 2}};
// The permitting item comes first but stores 1, so a stored 0 shows the second item. Sorting the
// list by value would change what the user sees at the top, not what is stored.
constexpr ChoiceItem kConclusionEdit[] = {
    {"Разрешить локальное описание ЭКГ (возможность редактирования на данном ПК)", 1},
    {"Описание ЭКГ в письменном виде", 0}};
// The paper speed and the amplitude scale hold the trace view's own steps, as
// start-up and the work place read them: the speeds 6.25, 12.5, 25, 50 and
// 100 mm/s are 0..4, the scales 4, 2, 1, 0.5 and 0.25 mV/cm are 0..4. The
// view draws true millimetres on every screen, so a step means the same
// whatever the screen's width. A step the lists do not offer (12.5 mm/s, say)
// shows no item and is kept.
constexpr ChoiceItem kPaperSpeed[] = {{"25 мм/сек", 2}, {"50 мм/сек", 3}};
// These items belong to the key "scanning", while the paper speeds belong to the key "scale"; the
// key names suggest the reverse. The values fall as the millivolts rise: picking position 0 stores
// 3, and a stored 1 shows position 2. The stored steps 0 and 4 have no item, so they give position
// -1 and survive a save.
constexpr ChoiceItem kAmplitude[] = {{"0.5 мВ/см", 3}, {"1 мВ/см", 2}, {"2 мВ/см", 1}};
// The value 3 stands for both labels together, the sum of 1 and 2. The key is one the settings
// window defers, so a new choice is written to the file but the running settings keep the old one
// until the next start.
constexpr ChoiceItem kLabels[] = {{"нет", 0}, {"RR", 1}, {"ЧСС", 2}, {"ЧСС и RR", 3}};
constexpr ChoiceItem kProtocolKind[] = {{"стандартный", 0}, {"книжный", 1}, {"книжный 2", 2}};
// The numbers run from printing the most to printing nothing. A 0 therefore means that both
// conclusions are printed, not that printing is switched off.
constexpr ChoiceItem kConclusionPrint[] = {
    {"врачебное и компьютерное", 0}, {"только врачебное", 1}, {"не печатать", 2}};
constexpr ChoiceItem kProtocolOutput[] = {
    {"предварительный просмотр", 0}, {"печать без просмотра", 1}, {"печать и закрытие окна ЭКГ", 2}};
// Zero against non-zero matters more than the exact number: show() maximises the window for 0,
// save() sends a new print density only while the running value is 0, and dynamicsLayout picks its
// captions by non-zero. Another office printer can take a new number, but 0 has to stay the
// thermal printer.
constexpr ChoiceItem kPrinter[] = {{"Термопринтер", 0}, {"Офисный принтер А4", 1}, {"Офисный принтер А3", 2}};
// Both 1 and 2 suppress the message window and differ only in printing, so a test for "no notice"
// has to accept either of them.
constexpr ChoiceItem kConclusionNotice[] = {{"уведомлять окном сообщения", 0},
                                            {"не уведомлять и не печатать", 1},
                                            {"не уведомлять и печатать автоматически", 2}};
constexpr ChoiceItem kUrgency[] = {{"вручную с комментарием", 0}, {"автоматически", 1}};
constexpr ChoiceItem kDispatch[] = {{"сервером", 0}, {"репликацией", 1}};

// The -1 in the flag field marks a row that belongs to a key. controlOfKey relies on it to tell
// key rows from flag rows.
#define CHECK(page, key, caption) ControlSpec{page, key, -1, caption, ControlKind::Check, {}}
// The items argument is a static array, which the row refers to without copying, or {} for a list
// whose items come from the database. The key has to be one that the settings hold as a switch or
// an integer, since the presenter reads and writes choices only in those two forms.
#define CHOICE(page, key, caption, items) ControlSpec{page, key, -1, caption, ControlKind::Choice, items}
#define NUMBER(page, key, caption) ControlSpec{page, key, -1, caption, ControlKind::Number, {}}
#define TEXT(page, key, caption) ControlSpec{page, key, -1, caption, ControlKind::Text, {}}
#define PASSWORD(page, key, caption) ControlSpec{page, key, -1, caption, ControlKind::Password, {}}
// A flag row has an empty key and is identified by its number, which is the index into the form's
// flag arrays. The numbers are shared with the presenter: 5 is switched on by setVvPalata, and 12,
// 19 and 21 follow the connection choice.
#define FLAG(page, n, caption) ControlSpec{page, {}, n, caption, ControlKind::Check, {}}

// The page text repeats a caption of the page tree letter for letter, and pageIndex compares
// exactly, so both have to be changed together. A new key row needs its key in the settings
// window's key list too, or in the list save() starts with; otherwise the edit is not copied into
// the values to be written. AreaDefault and OtdelDefault have no items because the presenter
// builds theirs from the dictionary tables. Captions do not identify a control: Podpis and
// DoctorPodpis share one.
const ControlSpec kControls[] = {
    CHOICE("Данные исследования", "PolIndex", "Пол по умолчанию", kSex),
    CHOICE("Данные исследования", "ConstIndex", "Конституция по умолчанию", kConstitution),
    CHOICE("Данные исследования", "OneString", "ФИО", kFullName),
    CHECK("Данные исследования", "VvDiagnos", "Текущий диагноз 1"),
    CHECK("Данные исследования", "VvDiagnos2", "Текущий диагноз 2"),
    CHECK("Данные исследования", "VvSimptom", "Наблюдаемые симптомы"),
    CHECK("Данные исследования", "VvOtdel", "Отделение"),
    CHECK("Данные исследования", "VvPalata", "Палата"),
    CHECK("Данные исследования", "ManualAreaInput", "Вводить участок вручную"),
    CHECK("Данные исследования", "IncreaseDataForm", "Увеличить регистрационнные данные"),
    TEXT("Данные исследования", "LogotypeFilename", "Логотип"),
    CHOICE("Данные исследования", "AreaDefault", "Участок по умолчанию", {}),
    CHOICE("Данные исследования", "OtdelDefault", "Отделение по умолчанию", {}),
    FLAG("Данные исследования", 1, "Арт.Давл. (систол. и диастол. давления)"),
    FLAG("Данные исследования", 2, "Медикаменты, принимаемые пациентом"),
    FLAG("Данные исследования", 3, "Адрес жительства"),
    FLAG("Данные исследования", 4, "Полис медицинского страхования"),
    FLAG("Данные исследования", 5,
         "Выбрать из списка Участков (из какого участка направлен или в каком участке закреплен)"),
    FLAG("Данные исследования", 6, "Выбрать из списка Врачей (какой Врач направил пациента)"),
    FLAG("Данные исследования", 16, "Место работы"),
    FLAG("Данные исследования", 18, "Амбулаторная карта"),
    CHECK("Участки", "SelectPalata", "Предлагать выбор участка"),
    CHECK("Регистрация ЭКГ (контроль ЭКГ)", "RegWithOutChest", "Возможность регистрации ЭКГ без груш"),
    CHECK("Регистрация ЭКГ (контроль ЭКГ)", "UseLeadsMask", "Использовать для дополнительных проб маску отведений"),
    CHECK("Регистрация ЭКГ (контроль ЭКГ)", "ExtrMode", "Экстренный режим (без ввода ФИО)"),
    CHECK("Регистрация ЭКГ (контроль ЭКГ)", "FullECGView", "Регистрация в одном экране 30,40,60 сек "),
    CHECK("Регистрация ЭКГ (контроль ЭКГ)", "WithOutRLF", "Во время регистрации не показывать III, R, L, F"),
    CHECK("Регистрация ЭКГ (контроль ЭКГ)", "DoctorSelect", "Выбирать, кто будет описывать ЭКГ"),
    CHOICE("Регистрация ЭКГ (контроль ЭКГ)", "RepeatRegistration", "Повторная регистрация", kRepeatRegistration),
    CHECK("Регистрация ЭКГ (контроль ЭКГ)", "PrikrovatRezhim", "Доступен режим"),
    TEXT("Регистрация ЭКГ (контроль ЭКГ)", "PrikrovatPath", "Путь к программе"),
    FLAG("Регистрация ЭКГ (контроль ЭКГ)", 8, "Использовать C1,C2,C3 для регистрации ЭКГ по Нэбу"),
    FLAG("Регистрация ЭКГ (контроль ЭКГ)", 17, "Стабилизация изолинии"),
    CHOICE("Анализ и просмотр ЭКГ", "GridType", "Тип сетки на графиках ЭКГ", kGridType),
    CHOICE("Анализ и просмотр ЭКГ", "GridSize", "Размер сетки в окне просмотра ЭКГ", kGridSize),
    NUMBER("Анализ и просмотр ЭКГ", "PixelPerCentimetr", "Точек на сантиметр"),
    CHOICE("Анализ и просмотр ЭКГ", "SerialAnalis", "Динамика ЭКГ", kDynamics),
    CHOICE("Анализ и просмотр ЭКГ", "ZaklEdit", "Описание ЭКГ", kConclusionEdit),
    CHOICE("Анализ и просмотр ЭКГ", "scale", "Скорость", kPaperSpeed),
    CHOICE("Анализ и просмотр ЭКГ", "scanning", "Масштаб", kAmplitude),
    CHOICE("Анализ и просмотр ЭКГ", "ShowCSS_RR", "ЧСС/RR", kLabels),
    CHECK("Анализ и просмотр ЭКГ", "ShowCompZakl", "Показывать компьютерное заключение"),
    CHECK("Анализ и просмотр ЭКГ", "GrRight", "Грудные справа"),
    CHECK("Анализ и просмотр ЭКГ", "GlobalNumeration", "Нумерация ЭКГ из городского архива"),
    CHECK("Анализ и просмотр ЭКГ", "FullDopProbes", "Показывать дополнительные пробы на весь экран"),
    CHECK("Анализ и просмотр ЭКГ", "screen", "Сопровождать заключение скринингом"),
    CHECK("Анализ и просмотр ЭКГ", "ZaklWithECGData", "Сопровождать заключение ЭКГ данными"),
    CHECK("Анализ и просмотр ЭКГ", "DoctorZaklPodpis", "Сопровождать врачебное заключение подписью"),
    CHECK("Анализ и просмотр ЭКГ", "ShowRR", "Сопровождать заключение длительностью RR"),
    FLAG("Анализ и просмотр ЭКГ", 15, "Не печатать слово \"Норма\""),
    CHOICE("Вывод на печать", "BookProtocol", "Вид протокола", kProtocolKind),
    CHECK("Вывод на печать", "PagePrint", "Постраничная печать протокола"),
    CHECK("Вывод на печать", "PrintGrid", "Печатать сетку"),
    CHECK("Вывод на печать", "FromTekPlace", "Печатать с текущего места"),
    CHECK("Вывод на печать", "FromEndECG", "Печать с конца ЭКГ"),
    CHECK("Вывод на печать", "PlaceProbesOnTitul", "Размещать пробы на титульном листе (для книжного протокола)"),
    CHECK("Вывод на печать", "PrintStandardECG60OnSpeed5",
          "Печатать стандартную ЭКГ длит. 60 сек со скоростью 5 мм/сек"),
    CHECK("Вывод на печать", "Podpis", "Подпись врача"),
    CHECK("Вывод на печать", "PrintElOsDirect", "Печатать направление электрической оси"),
    CHECK("Вывод на печать", "PrintDlitOtvIIOnTermoprinter", "Печатать длительное отведение II на термопринтере"),
    CHECK("Вывод на печать", "PrintDinamika", "Печатать динамику"),
    CHOICE("Вывод на печать", "ZaklPrint", "Печать заключений", kConclusionPrint),
    CHOICE("Вывод на печать", "PrintProtocol", "Протокол", kProtocolOutput),
    TEXT("Вывод на печать", "CompZaklCaption", "Заголовок компьютерного заключения"),
    TEXT("Вывод на печать", "DoctorZaklCaption", "Заголовок врачебного заключения"),
    TEXT("Вывод на печать", "DoctorPodpis", "Подпись врача"),
    NUMBER("Вывод на печать", "Prokrutka", "Прокрутка "),
    NUMBER("Вывод на печать", "PrintDensity", "Плотность печати (от 0 до 40) "),
    CHOICE("Вывод на печать", "TermoPrinter", "Протокол печати", kPrinter),
    CHECK("Вывод на печать", "NotCheckTermoprinter", "Не проверять готовность термопринтера"),
    FLAG("Вывод на печать", 7, "Печатать рекомендации"),
    FLAG("Вывод на печать", 9, "Печатать дополнительные ЭКГ со скоростью 50 мм/сек"),
    TEXT("Архив ЭКГ", "WorkBase", "Другая рабочая база ЭКГ"),
    CHECK("Архив ЭКГ", "VyvodCard", "Показывать № карты"),
    CHECK("Архив ЭКГ", "ShWork", "Отображать место работы"),
    CHECK("Архив ЭКГ", "ShSource", "Отображать источник"),
    CHECK("Архив ЭКГ", "PacientsOtbor", "Возможность отбирать пациентов с большим количеством ЭКГ"),
    CHECK("Архив ЭКГ", "ShowConsultant", "Отображать поле Консультант"),
    NUMBER("Резервное копирование", "KolDay", "Количество дней"),
    NUMBER("Резервное копирование", "KolECG", "Количество ЭКГ"),
    TEXT("Импорт/Экспорт", "ExportCatalog", "Каталог экспорта заключений"),
    CHECK("Выгрузка данных .xls", "ArchiveOutput", "При работе с архивом"),
    CHECK("Выгрузка данных .xls", "ECGOutput", "При работе с ЭКГ"),
    CHECK("Дополнительные электрокардиографы", "Ferun03", "Ферун-03"),
    NUMBER("Дополнительные электрокардиографы", "FerunPortNum", "Порт Ферун-03"),
    CHECK("Дополнительные электрокардиографы", "Ferun06", "Ферун-06, Ферун03-С"),
    NUMBER("Дополнительные электрокардиографы", "Ferun06PortNum", "Порт Ферун-06"),
    CHECK("Дополнительные электрокардиографы", "Ferun06TM", "Ферун-06 ЭК12ТМ"),
    NUMBER("Дополнительные электрокардиографы", "Ferun06TMPortNum", "Порт Ферун-06 ЭК12ТМ"),
    CHECK("Дополнительные электрокардиографы", "Bormu02", "Борму-02"),
    NUMBER("Дополнительные электрокардиографы", "Bormu02PortNum", "Порт Борму-02"),
    TEXT("Работа в сети", "Address", "Путь к городскому архиву ЭКГ"),
    CHECK("Работа в сети", "SelectCardiolog", "Предлагать выбор кардиолога для консультации"),
    CHECK("Работа в сети", "AlwaysDoctorSelect", "Всегда предлагать выбор врача для консультации"),
    CHECK("Работа в сети", "AutoLoadECGFromServer", "Автоматически загружать ЭКГ с сервера"),
    CHECK("Работа в сети", "InputPhoneNumber", "Перед отправкой ЭКГ на консультацию выбирать тел. номер для связи"),
    TEXT("Работа в сети", "ExpertFIODefault", "Эксперт по умолчанию"),
    CHOICE("Работа в сети", "ProtokolMessage", "Уведомление о получении заключения", kConclusionNotice),
    CHOICE("Работа в сети", "UrgencyStatus", "Статус срочности", kUrgency),
    CHOICE("Работа в сети", "DispatchPolitic", "Политика диспетчеризации", kDispatch),
    FLAG("Работа в сети", 12, "Просмотр городского архива без права регистрации ЭКГ"),
    FLAG("Работа в сети", 19, "Автоматически посылать ЭКГ в городской архив"),
    FLAG("Работа в сети", 21, "Автоматически отправлять ЭКГ на консультацию"),
    TEXT("Сетевое подключение (модем, VPN)", "ConName", "Соединение 1 Имя:"),
    TEXT("Сетевое подключение (модем, VPN)", "ConUser", "Пользователь: "),
    PASSWORD("Сетевое подключение (модем, VPN)", "ConPassword", "Пароль: "),
    TEXT("Сетевое подключение (модем, VPN)", "ConName2", "Соединение 2 Имя:"),
    TEXT("Сетевое подключение (модем, VPN)", "ConUser2", "Пользователь: "),
    PASSWORD("Сетевое подключение (модем, VPN)", "ConPassword2", "Пароль: "),
    NUMBER("Сетевое подключение (модем, VPN)", "ModemPortNum", " COM-порт модема "),
    FLAG("Сетевое подключение (модем, VPN)", 14, "Автоматическая установка соединения"),
    TEXT("Данные мед. учреждения", "MedOtdel", "Отделение"),
    TEXT("Данные мед. учреждения", "MedAddress", "Адрес"),
    TEXT("Данные мед. учреждения", "MedTel", "Контактные телефоны"),
    TEXT("Данные мед. учреждения", "MedKab", "Кабинет"),
    CHECK("Безопасность", "ZapretEdit", "Запретить редактирование"),
    CHECK("Безопасность", "ZapretCopy", "Запретить копирование"),
    CHECK("Главное меню", "CMWork", "Работа с кардиомодулем"),
    CHECK("Главное меню", "ArchiveWork", "Работа с архивом"),
    CHECK("Главное меню", "ECGJournal", "Журнал регистрации ЭКГ"),
    CHECK("Главное меню", "Statistic", "Статистика обследований"),
    CHECK("Главное меню", "Print", "Печать направлений"),
    CHECK("Главное меню", "Poverka", "Поверка"),
    CHECK("Главное меню", "ShowSynchronyze", "Синхронизация с сервером"),
};

#undef CHECK
#undef CHOICE
#undef NUMBER
#undef TEXT
#undef PASSWORD
#undef FLAG

// Compares two names without regard to the case of their letters. Both ends are passed to
// std::equal, so names of different length are unequal even when one begins the other: "ConName"
// does not match "ConName2", while "polindex" matches "PolIndex".
bool sameAscii(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // The cast is needed because std::toupper is undefined for negative values, which a plain char
    // can hold for bytes above 127, such as those of Cyrillic text in UTF-8.
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

// The caller gets a view of the static table, not a copy, so pointers to its rows may be kept.
std::span<const ControlSpec> settingsControls() { return kControls; }

// Searches the rows from the top and returns a pointer into the static table, which the caller
// must not free. Flag rows are passed over by their number, so an empty key finds nothing instead
// of the first flag row.
const ControlSpec* controlOfKey(std::string_view key) {
  for (const ControlSpec& c : kControls)
    if (c.flag < 0 && sameAscii(c.key, key)) return &c;
  // Null is an ordinary answer: CONNECTION and ExpertIDDefault, for example, are written by the
  // window without having a row here.
  return nullptr;
}

// Turns a stored value into a list position by searching for the value. If two items had the same
// value the first would be shown, so the values within a list should stay distinct.
int choiceIndex(std::span<const ChoiceItem> items, int value) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].value == value) return static_cast<int>(i);
  // With the paper speeds, a stored 3 gives position 1, while a stored 1 matches no item and gives
  // -1. An empty list gives -1 as well.
  return -1;
}

// The reverse of choiceIndex: for an index it returned, other than -1, this gives back the same
// value. The caller passes the value the key has now, so a list without a selection changes
// nothing.
int choiceValue(std::span<const ChoiceItem> items, int index, int current) {
  // The negative test has to come before the conversion to an unsigned index, where -1 would
  // become a huge number. For the amplitude list, index 0 gives 3, while index -1 with a current
  // value of 4 gives 4.
  if (index < 0 || index >= static_cast<int>(items.size())) return current;
  return items[static_cast<std::size_t>(index)].value;
}

}  // namespace talvesk::settingsui
