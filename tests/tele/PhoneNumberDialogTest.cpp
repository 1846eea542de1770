// The phone number dialog offscreen: "OK" without a choice warns and stays,
// "Добавить" checks, writes and lists the operator, and the choice comes back.
#include "tele/ui/PhoneNumberDialog.h"

#include <gtest/gtest.h>

#include "TeleUiTestSupport.h"

#include <unistd.h>

#include "tele/OperatorPhones.h"

namespace talvesk::tele {
namespace {
namespace fs = std::filesystem;

TEST(PhoneNumberDialogTest, AddChooseAndRefuse) {
  test::ensureWidgetApplication();
  // mkdtemp writes the final name over the X characters in place, so the template has to be a
  // writable string.
  std::string tmpl = (fs::temp_directory_path() / "phonedlg-XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  // Declared outside the dialog's scope because the dialog's callback holds a reference to it.
  std::vector<QString> messages;
  {
    PhoneNumberDialog d(dir, [&](const QString& m) { messages.push_back(m); });
    d.show();
    EXPECT_EQ(d.edNumber->text(), QStringLiteral("+7"));
    EXPECT_EQ(d.cbInputNumber->count(), 0);
    d.btnOk->click();
    EXPECT_TRUE(d.isVisible());
    d.edFIO->setText(QStringLiteral("Петрова Анна"));
    d.edNumber->setText(QStringLiteral("+7916"));
    d.btnAdd->click();
    // Only the number is typed again: the refused attempt has to leave the name in its field, or
    // this second add would fail for want of a name.
    d.edNumber->setText(QStringLiteral("+79161234567"));
    d.btnAdd->click();
    // Exactly two messages, one from OK and one from the bad number, which also shows that the
    // successful add reported nothing.
    EXPECT_EQ(messages, (std::vector<QString>{QStringLiteral("Выберите номер!"), QStringLiteral("Номер введен неправильно!")}));
    ASSERT_EQ(d.cbInputNumber->count(), 1);
    EXPECT_TRUE(d.edFIO->text().isEmpty());
    EXPECT_EQ(d.edNumber->text(), QStringLiteral("+7"));
    d.cbInputNumber->setCurrentIndex(0);
    d.btnOk->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.chosen(), QStringLiteral("Петрова Анна;+79161234567"));
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace talvesk::tele
