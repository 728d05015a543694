/*
 * Tests the word table behind LookupWord, LanguageOfLocale and StoreWord. A word is found by id
 * and language row. msSystem picks its row from the locale last given to SetSysLocale, through
 * LanguageOfLocale. An empty word, or a row left empty, yields the English word, and an id outside
 * the table yields an empty string. Other tests check every row against its code page with iconv
 * and check words that only one language spells so.
 */
#include "imaging/core/word_table.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "imaging/core/library_startup.h"
#include "platform/forms.h"

using namespace zv;

namespace {

class WordTableTest : public ::testing::Test {
protected:
  // LibraryStartup runs once before the suite's first test and LibraryShutdown once after its
  // last, so the table is ready for every lookup below.
  static void SetUpTestSuite() { LibraryStartup(); }
  static void TearDownTestSuite() { LibraryShutdown(); }
  // Restores a default TSysLocale after each test, because SetSysLocale changes state that later
  // msSystem lookups read.
  void TearDown() override { SetSysLocale(TSysLocale{}); }
};

TEST_F(WordTableTest, LookupsByLanguageAndSystemLocale) {
  // Locale only matters for msSystem cases; the other rows are looked up directly, so those cases
  // simply pass English.
  struct Case {
    int32_t Id;
    TMsgLanguage Language;
    TSysLocale Locale;  // the start-up locale, for msSystem
    const char* Word;
  };
  const TSysLocale English{LANG_ENGLISH, SUBLANG_DEFAULT};
  // Polish id 123 gives "Rate" even when asked for directly, since that word falls back to
  // English. Ids 146 and -1 give "" because they lie outside the table: the row test below
  // requires a non-empty word for every id under WordTableIds.
  const Case Cases[] = {
      {3, msSpanish, English, "Aceptar"},
      {0, msSpanish, English, "Vista Previa"},
      {4, msGerman, English, "Abbrechen"},
      {0, msFrench, English, "Prévisualisation"},
      {3, msUser, English, "OK"},  // the user row is empty: English
      {123, msPolish, English, "Rate"},
      // An empty word falls back to English under msSystem too, so no caption is empty.
      {123, msSystem, {LANG_POLISH, SUBLANG_DEFAULT}, "Rate"},
      {4, msSystem, {LANG_POLISH, SUBLANG_DEFAULT}, "Anuluj"},
      {0, msSystem, {LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED}, "预览"},
      {0, msSystem, {LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL}, "預覽"},
      {0, msSystem, {LANG_CHINESE, SUBLANG_CHINESE_HONGKONG}, "Preview"},
      {0, msSystem, {LANG_HEBREW, SUBLANG_DEFAULT}, "Preview"},
      {4, msSystem, {LANG_FARSI, SUBLANG_DEFAULT}, "انصراف"},
      {0, msSystem, {LANG_JAPANESE, SUBLANG_DEFAULT}, "プレビュー"},
      {4, msGreek, English, "Άκυρο"},
      {3, msGreek, English, "ΟΚ"},
      {4, msRussian, English, "Отмена"},
      {4, msTurkish, English, "İptal"},
      {3, msKorean, English, "확인"},
      {0, msHungarian, English, "Előnézet"},
      {0, msPolish, English, "Podgląd"},
      {11, msEnglish, English, "Value"},
      {103, msEnglish, English, "Value"},
      {128, msEnglish, English, "Automatically updates your preview with the changes you have selected"},
      {145, msEnglish, English, "Fit"},
      {146, msEnglish, English, ""},
      {-1, msEnglish, English, ""},
  };
  // The locale is set before every lookup, since an msSystem result depends on the locale current
  // when LookupWord runs.
  for (const Case& C : Cases) {
    SetSysLocale(C.Locale);
    EXPECT_EQ(LookupWord(C.Id, C.Language), C.Word) << C.Id << " in " << int(C.Language);
  }
}

// The sub-language only decides the Chinese rows: 4/1 gives traditional, 4/2 simplified, and 4/3
// and 4/4 English. Pairs the table does not know, such as 1/1 or 0/0, give msEnglish.
TEST_F(WordTableTest, SystemLocaleRows) {
  struct Case {
    uint16_t Primary, Sub;
    TMsgLanguage Row;
  };
  const Case Cases[] = {
      {4, 1, msChineseTraditional}, {4, 2, msChinese}, {4, 3, msEnglish}, {4, 4, msEnglish}, {5, 1, msCzech},
      {6, 1, msDanish},    {7, 1, msGerman},   {7, 3, msGerman},    {8, 1, msGreek},     {9, 1, msEnglish},
      {10, 3, msSpanish},  {11, 1, msFinnish}, {12, 1, msFrench},   {13, 1, msEnglish},  {14, 1, msHungarian},
      {16, 1, msItalian},  {17, 1, msJapanese}, {18, 1, msKorean},  {19, 1, msDutch},    {21, 1, msPolish},
      {22, 2, msPortuguese}, {25, 1, msRussian}, {29, 1, msSwedish}, {31, 1, msTurkish}, {41, 1, msFarsi},
      {1, 1, msEnglish},   {0, 0, msEnglish},
  };
  for (const Case& C : Cases) EXPECT_EQ(LanguageOfLocale(C.Primary, C.Sub), C.Row) << C.Primary << "/" << C.Sub;
}

TEST_F(WordTableTest, EveryRowHasEveryWordInItsCodePage) {
  // Every language has a word of its own for every id (but Polish "Rate", which shows English); each
  // word is a text of its row's code page, so the table holds nothing the page could not have held.
  struct Row {
    TMsgLanguage Language;
    const char* CodePage;
  };
  // The traditional Chinese row is checked against the same page as the simplified one, so its
  // characters must exist in CP936 too.
  const Row Rows[] = {
      {msEnglish, "CP1252"}, {msItalian, "CP1252"},  {msGerman, "CP1252"},  {msSpanish, "CP1252"},
      {msFrench, "CP1252"},  {msPortuguese, "CP1252"}, {msGreek, "CP1253"}, {msRussian, "CP1251"},
      {msDutch, "CP1252"},   {msSwedish, "CP1252"},  {msPolish, "CP1250"},  {msJapanese, "CP932"},
      {msCzech, "CP1250"},   {msFinnish, "CP1252"},  {msFarsi, "CP1256"},   {msChinese, "CP936"},
      {msChineseTraditional, "CP936"}, {msDanish, "CP1252"}, {msTurkish, "CP1254"}, {msKorean, "CP949"},
      {msHungarian, "CP1250"},
  };
  for (const Row& R : Rows) {
    // iconv_open returns iconv_t(-1) when the system has no converter for the page, which fails
    // the row instead of skipping it.
    iconv_t Cd = iconv_open(R.CodePage, "UTF-8");
    ASSERT_NE(Cd, iconv_t(-1));
    int Translated = 0;
    // An empty result here would need the English word to be empty too, since lookups fall back to
    // it.
    for (int32_t Id = 0; Id < WordTableIds; ++Id) {
      std::string Word = LookupWord(Id, R.Language);
      ASSERT_FALSE(Word.empty());
      // Counts the words that differ from English; the bar below tells a translated row from one
      // copied out of English.
      if (Word != LookupWord(Id, msEnglish)) ++Translated;
      // Each word is converted in one call into 512 bytes; iconv returns size_t(-1) on a character
      // the page cannot hold, and the failure message shows the word.
      char Out[512];
      char* In = Word.data();
      size_t InLeft = Word.size();
      char* OutPtr = Out;
      size_t OutLeft = sizeof Out;
      EXPECT_NE(iconv(Cd, &In, &InLeft, &OutPtr, &OutLeft), size_t(-1)) << Word;
      EXPECT_EQ(Word.find("\xEF\xBF\xBD"), std::string::npos) << Word;
    }
    iconv_close(Cd);
    // Words such as "Normal" or "RGB" may read the same; a row that fell back to English would not.
    if (R.Language != msEnglish) {
      // With ids up to 145 in the table, a bar of 100 leaves room for words that read alike in
      // both languages.
      EXPECT_GT(Translated, 100) << int(R.Language);
    }
  }
}

TEST_F(WordTableTest, EachLanguageHasItsOwnWords) {
  // A few words per row that only that language writes so: a row filled from another language's
  // (or shifted by one id) shows here.
  struct Case {
    TMsgLanguage Language;
    int32_t Id;
    const char* Word;
  };
  // Ids 22 and 119 are checked in every row, plus one word of each row's own; a row shifted by one
  // id would put a neighbour's word there.
  const Case Cases[] = {
      {msPortuguese, 22, "Salvar"},       {msPortuguese, 119, "Fechar"},    {msPortuguese, 145, "Ajustar"},
      {msGreek, 22, "Αποθήκευση"},        {msGreek, 119, "Κλείσιμο"},       {msGreek, 17, "Μπλε"},
      {msRussian, 22, "Сохранить"},       {msRussian, 119, "Закрыть"},      {msRussian, 140, "кадры"},
      {msDutch, 22, "Opslaan"},           {msDutch, 119, "Sluiten"},        {msDutch, 15, "Rood"},
      {msSwedish, 22, "Spara"},           {msSwedish, 119, "Stäng"},        {msSwedish, 16, "Grön"},
      {msPolish, 22, "Zapisz"},           {msPolish, 119, "Zamknij"},       {msPolish, 124, "Cała grafika"},
      {msCzech, 22, "Uložit"},            {msCzech, 119, "Zavřít"},         {msCzech, 15, "Červená"},
      {msFinnish, 22, "Tallenna"},        {msFinnish, 119, "Sulje"},        {msFinnish, 17, "Sininen"},
      {msFarsi, 22, "ذخيره"},             {msFarsi, 119, "بستن"},           {msFarsi, 91, "چاپ"},
      {msChineseTraditional, 22, "儲存"}, {msChineseTraditional, 119, "關閉"}, {msChineseTraditional, 126, "檔案"},
      {msDanish, 22, "Gem"},              {msDanish, 119, "Luk"},           {msDanish, 16, "Grøn"},
      {msTurkish, 22, "Kaydet"},          {msTurkish, 119, "Kapat"},        {msTurkish, 16, "Yeşil"},
      {msKorean, 22, "저장"},             {msKorean, 119, "닫기"},          {msKorean, 139, "픽셀"},
      {msHungarian, 22, "Mentés"},        {msHungarian, 119, "Bezárás"},    {msHungarian, 18, "Szűrőértékek"},
  };
  for (const Case& C : Cases) EXPECT_EQ(LookupWord(C.Id, C.Language), C.Word) << C.Id << " in " << int(C.Language);
  // Ids 11 and 103 are one English word, "Value", and stay one word in every row.
  for (int32_t L = msEnglish; L <= msHungarian; ++L)
    EXPECT_EQ(LookupWord(11, TMsgLanguage(L)), LookupWord(103, TMsgLanguage(L))) << L;
}

// Stores at id WordTableIds, at language WordTableLanguages or at language -1 must leave the table
// as it was, so id 0 of msUser still falls back to "Preview".
TEST_F(WordTableTest, StoreWordOutsideTheTableChangesNothing) {
  StoreWord(msUser, 5, "Mine");
  StoreWord(msUser, WordTableIds, "Outside");
  StoreWord(WordTableLanguages, 0, "Outside");
  StoreWord(-1, 0, "Outside");
  EXPECT_EQ(LookupWord(5, msUser), "Mine");
  EXPECT_EQ(LookupWord(0, msUser), "Preview");
  // Storing an empty word brings back the English fallback for id 5. It also leaves the user row
  // as empty as LookupsByLanguageAndSystemLocale expects it, whichever test runs first.
  StoreWord(msUser, 5, "");
  EXPECT_EQ(LookupWord(5, msUser), "Lock preview");
}

}  // namespace
