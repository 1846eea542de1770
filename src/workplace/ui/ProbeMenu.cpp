#include "workplace/ui/ProbeMenu.h"

namespace talvesk::workplace {

namespace {

struct Item {
  const char* name;
  const char* caption;
  int type;
};

constexpr Item kTop[] = {
    {"BtnInsp", "На вдохе", 2},     {"BtnExp", "На выдохе", 3},
    {"BtnNebProbe", "по Нэбу", 4},  {"BtnHighChest", "высокие грудные", 5},
    {"BtnRightChest", "правые грудные", 6},
};
constexpr Item kHyper[] = {{"HypBef", "до пробы", 7}, {"HypInTime", "во время пробы", 8}, {"HypAft", "после пробы", 9}};
constexpr Item kOrt[] = {{"OrtBef", "до пробы", 10}, {"OrtInTime", "во время пробы", 11}, {"OrtAft", "после пробы", 12}};
constexpr Item kLast[] = {
    {"BtnV7V8V9", "Отведения V7-V9", 16},
    {"BtnV1V6", "Отведения V1-V6", 17},
    {"btnAfterPhysicalActivity", "После физ.нагрузки", 24},
    {"btnTwoEdgesLower", "На 2 ребра ниже", 25},
};

template <std::size_t N>
void addItems(QMenu* menu, const Item (&items)[N], const std::function<void(int)>& chosen) {
  for (const Item& i : items) {
    QAction* a = menu->addAction(QString::fromUtf8(i.caption));
    a->setObjectName(QString::fromLatin1(i.name));
    a->setData(i.type);
    const int type = i.type;
    QObject::connect(a, &QAction::triggered, menu, [chosen, type] { chosen(type); });
  }
}

}  // namespace

QMenu* makeProbeMenu(QWidget* parent, std::function<void(int type)> chosen) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("PMProbes"));
  addItems(menu, kTop, chosen);
  QMenu* hyper = menu->addMenu(QStringLiteral("Гипервентиляционная"));
  hyper->setObjectName(QStringLiteral("HyperTest"));
  addItems(hyper, kHyper, chosen);
  QMenu* ort = menu->addMenu(QStringLiteral("Ортостатическая"));
  ort->setObjectName(QStringLiteral("OrtTest"));
  addItems(ort, kOrt, chosen);
  addItems(menu, kLast, chosen);
  return menu;
}

bool showProbeKinds(QMenu* menu, std::uint32_t kinds) {
  bool any = false;
  for (QAction* a : menu->actions()) {
    if (QMenu* sub = a->menu()) {
      const bool shown = showProbeKinds(sub, kinds);
      a->setVisible(shown);
      any = any || shown;
      continue;
    }
    const int type = a->data().toInt();
    const bool shown = type > 0 && type < 32 && (kinds & (1u << type)) != 0;
    a->setVisible(shown);
    any = any || shown;
  }
  return any;
}

}  // namespace talvesk::workplace
