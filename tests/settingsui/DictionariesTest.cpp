#include "settingsui/Dictionaries.h"

#include <gtest/gtest.h>

#include "DatabaseTestSupport.h"
#include "SettingsFixture.h"

namespace talvesk::settingsui {
namespace {

using test::MemoryDictionaries;

TEST(DictionaryPage, EmptyTableShowsOneNumberedBlankRow) {
  MemoryDictionaries store;
  app::RecordingMessages messages;
  DictionaryPage page(Dictionary::Areas);
  page.load(store);
  EXPECT_EQ(page.rowCount(), 1);
  EXPECT_EQ(page.cellText(0, 0), " 1. ");
  page.editText = "Участок 3";
  ASSERT_TRUE(page.store(store, messages));
  EXPECT_EQ(page.cellText(0, 0), " 1. Участок 3");
  EXPECT_EQ(page.cellText(0, 1), " 2. ");
  EXPECT_EQ(page.current(), 0) << "the inserted entry stays current";
  EXPECT_EQ(page.editText, "Участок 3");
  // Enter again renames the same record: no second one.
  ASSERT_TRUE(page.store(store, messages));
  EXPECT_EQ(store.rows[Dictionary::Areas].size(), 1u);
  EXPECT_EQ(page.entries().size(), 2u);
}

TEST(DictionaryPage, LoadLeavesOutBlankNamesAndRenamingKeepsTheKey) {
  MemoryDictionaries store;
  store.rows[Dictionary::Doctors] = {{"Петров", 4}, {"  ", 5}, {"Иванов", 7}};
  app::RecordingMessages messages;
  DictionaryPage page(Dictionary::Doctors);
  page.load(store);
  ASSERT_EQ(page.entries().size(), 3u);
  EXPECT_EQ(page.editText, "Иванов");
  ASSERT_TRUE(page.select(0, 1));
  EXPECT_EQ(page.editText, "Петров");
  EXPECT_FALSE(page.select(0, 3)) << "cells beyond the list cannot be chosen";
  page.editText = "Петров А. ";
  ASSERT_TRUE(page.store(store, messages));
  EXPECT_EQ(store.rows[Dictionary::Doctors][0], (DictionaryEntry{"Петров А. ", 4})) << "stored with its blanks";
  EXPECT_EQ(store.rows[Dictionary::Doctors][2].name, "Иванов");
}

TEST(DictionaryPage, RefusedChangesLeaveTheListAsItWas) {
  MemoryDictionaries store;
  store.rows[Dictionary::Diagnoses] = {{"ИБС", 30}};
  app::RecordingMessages messages;
  DictionaryPage page(Dictionary::Diagnoses);
  page.load(store);
  page.editText = "   ";
  EXPECT_FALSE(page.store(store, messages));
  store.failNext = true;
  page.editText = "ГБ";
  EXPECT_FALSE(page.store(store, messages));
  EXPECT_EQ(page.entries()[0].name, "ИБС");
  ASSERT_TRUE(page.select(0, 1));
  store.failNext = true;
  page.editText = "ГБ";
  EXPECT_FALSE(page.store(store, messages));
  EXPECT_EQ(page.entries().size(), 2u);
  EXPECT_FALSE(page.entries()[1].key);
  ASSERT_EQ(messages.entries.size(), 3u);
  EXPECT_EQ(messages.entries[0].text, kEmptyNameMessage);
  EXPECT_EQ(messages.entries[1].text, "database refused");
}

TEST(DictionaryPage, OlderWindowFillsColumnsOfTwentyRows) {
  MemoryDictionaries store;
  for (int i = 1; i <= 19; ++i) store.rows[Dictionary::Areas].push_back({"У" + std::string(i < 10 ? "0" : "") + std::to_string(i), i});
  app::RecordingMessages messages;
  DictionaryPage page(Dictionary::Areas, 20);
  page.load(store);
  EXPECT_EQ(page.columnCount(), 1);
  EXPECT_EQ(page.rowCount(), 20);
  EXPECT_EQ(page.cellText(0, 19), " 20. ");
  ASSERT_TRUE(page.select(0, 19));
  page.editText = "Новый";
  ASSERT_TRUE(page.store(store, messages));
  EXPECT_EQ(page.columnCount(), 2);
  EXPECT_EQ(page.cellText(1, 0), " 21. ");
  EXPECT_EQ(page.cellText(1, 1), "");
  EXPECT_FALSE(page.select(1, 1));
  EXPECT_TRUE(page.select(1, 0));
}

// The work database: insert procedures and renames, each in its transaction.
TEST(DatabaseDictionaries, InsertListAndRenameInTheWorkDatabase) {
  test::TemplateCopy db;
  DatabaseDictionaryStore store(db.db());
  app::RecordingMessages messages;
  for (Dictionary d : {Dictionary::Areas, Dictionary::Departments, Dictionary::Doctors, Dictionary::Diagnoses}) {
    DictionaryPage page(d);
    std::string error;
    ASSERT_TRUE(page.load(store, &error)) << error;
    const std::size_t before = page.entries().size();
    ASSERT_TRUE(page.select(0, static_cast<int>(before) - 1));
    page.editText = "Яблоко";
    ASSERT_TRUE(page.store(store, messages)) << messages.entries.back().text;
    const int key = *page.entries()[before - 1].key;
    page.editText = "Абрикос";
    ASSERT_TRUE(page.store(store, messages));
    DictionaryPage reread(d);
    ASSERT_TRUE(reread.load(store));
    ASSERT_EQ(reread.entries().size(), before + 1);
    EXPECT_EQ(reread.entries()[0], (DictionaryEntry{"Абрикос", key})) << "name order, same key";
    // A name longer than the column is refused by the database; the row stays.
    page.editText = std::string(80, 'x');
    EXPECT_FALSE(page.store(store, messages));
    EXPECT_EQ(page.entries()[before - 1].name, "Абрикос");
    EXPECT_FALSE(db.db().inTransaction());
  }
}

}  // namespace
}  // namespace talvesk::settingsui
