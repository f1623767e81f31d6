/*
 * Checks the row records of the result tabs. Each Store...Row call files a row's hidden fields
 * into its tab's details under fixed names and returns how many fields it wrote. SaveDetails
 * writes each tab's details file into the work folder, and LoadDetails with the Read...Row calls
 * brings them back. The first test compares both the raw file text and the records read after a
 * reload. The second pins down how a malware registry row's part count gates both storing and
 * reading.
 */
#include "results/row_records.h"

#include <gtest/gtest.h>

#include "platform/text_file.h"
#include "results/details_files.h"
#include "support/scratch.h"

namespace tavrin {
namespace {

using test::ScratchFolder;

// Reads one tab's details file from the work folder. A failed read fails the test and yields empty
// text.
std::wstring DetailsText(const ResultSet& results, int tab) {
  std::wstring text;
  EXPECT_TRUE(ReadTextFile(WorkFolder(results) + L"\\" + std::wstring(DetailsFileName(tab)), text));
  return text;
}

// The names on disk are what stored files and the JSON twin hold: a record
// that renamed or reordered one would still read its own writing back, so
// the file's text is checked as well as the record read after a reload.
TEST(RowRecords, EachKindReadsBackWhatItFiledUnderTheNamesOnDisk) {
  ScratchFolder scratch;
  ResultSet results;
  ASSERT_TRUE(StartNewResults(results, scratch.Path(), 11));

  ResultList programs = TabList(results, kProgramsTab);
  const ProgramRowDetails msi{L"HKLM64\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{P}",
                              L"C:\\Program Files\\Coupon", L"(All users)", L"Coupon Helper",
                              L"MsiExec.exe /X{P}", L"{P}"};
  const ProgramRowDetails fileObject{L"", L"C:\\Users\\alice\\AppData\\Roaming\\Coupon", L"alice", L"Coupon", L"", L""};
  // The MSI row files all six fields. The file-object row has an empty registry key, uninstall
  // string and MSI product, and these are left out, so only Path, User name and DBName are
  // written, giving 3.
  EXPECT_EQ(StoreProgramRow(programs, 0, msi), 6);
  EXPECT_EQ(StoreProgramRow(programs, 1, fileObject), 3);
  // Marks the MSI row's definitions name as found, which SaveDetails writes as a
  // [_TVN_PRODUCTS_FOUND_] section with the value 1.
  EXPECT_TRUE(NoteProductFound(programs, msi.dbName));

  ResultList autostart = TabList(results, kAutostartTab);
  AutostartRowDetails run;
  run.group = kGroupRegistryAutostart;
  run.registryKey = L"HKU\\S-1-5-21-1\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  run.path = L"C:\\Temp\\agent.exe";
  run.userName = L"alice";
  run.valueName = L"Agent";
  run.valueData = L"\"C:\\Temp\\agent.exe\" /quiet";
  AutostartRowDetails task;
  task.group = kGroupScheduledTasks;
  task.path = L"C:\\Temp\\task.exe";
  task.userName = L"(All users)";
  // The Run entry fills group, key, path, user, value name and value data, giving 6. The task has
  // no key or value, so group, path and user give 3.
  EXPECT_EQ(StoreAutostartRow(autostart, 0, run), 6);
  EXPECT_EQ(StoreAutostartRow(autostart, 1, task), 3);

  ResultList malware = TabList(results, kMalwareTab);
  // A value's row: the data is not its to file.
  const RegistryEntryParts value{L"HKLM64\\SOFTWARE\\Bad", L"(Default)", L"ignored", 2};
  const RegistryEntryParts entry{L"HKLM64\\SOFTWARE\\Bad", L"List", L"evil.dll", 3};
  // The value row files group, key, value name and parts, giving 4. The entry row adds its data,
  // giving 5. Both are filed under group 82.
  EXPECT_EQ(StoreMalwareRegistryRow(malware, 0, value), 4);
  EXPECT_EQ(StoreMalwareRegistryRow(malware, 1, entry), 5);

  ASSERT_TRUE(SaveDetails(results));
  // Each section is headed by the row index in brackets, its fields follow in a fixed order, and
  // every line ends in CRLF.
  EXPECT_EQ(DetailsText(results, kProgramsTab),
            L"[0]\r\nRegistry Key=HKLM64\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{P}\r\n"
            L"Path=C:\\Program Files\\Coupon\r\nUser name=(All users)\r\nDBName=Coupon Helper\r\n"
            L"Uninstall String=MsiExec.exe /X{P}\r\nMSI Product={P}\r\n"
            L"[1]\r\nPath=C:\\Users\\alice\\AppData\\Roaming\\Coupon\r\nUser name=alice\r\nDBName=Coupon\r\n"
            L"[_TVN_PRODUCTS_FOUND_]\r\nCoupon Helper=1\r\n");
  // Groups are filed as numbers: 11 for the registry autostart group and 13 for scheduled tasks.
  EXPECT_EQ(DetailsText(results, kAutostartTab),
            L"[0]\r\nGroup ID=11\r\nRegistry Key=HKU\\S-1-5-21-1\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
            L"Path=C:\\Temp\\agent.exe\r\nUser name=alice\r\nValue name=Agent\r\n"
            L"Value data=\"C:\\Temp\\agent.exe\" /quiet\r\n"
            L"[1]\r\nGroup ID=13\r\nPath=C:\\Temp\\task.exe\r\nUser name=(All users)\r\n");
  EXPECT_EQ(DetailsText(results, kMalwareTab),
            L"[0]\r\nGroup ID=82\r\nRegistry Key=HKLM64\\SOFTWARE\\Bad\r\nValue name=(Default)\r\nParts=2\r\n"
            L"[1]\r\nGroup ID=82\r\nRegistry Key=HKLM64\\SOFTWARE\\Bad\r\nValue name=List\r\n"
            L"Value data=evil.dll\r\nParts=3\r\n");

  // The removal opens the files again from the work folder.
  for (int tab : {kProgramsTab, kAutostartTab, kMalwareTab}) ASSERT_TRUE(LoadDetails(results, tab));
  // ProgramRowDetails is compared field by field, over the six fields the file holds.
  auto samePrograms = [](const ProgramRowDetails& a, const ProgramRowDetails& b) {
    return a.registryKey == b.registryKey && a.path == b.path && a.userName == b.userName && a.dbName == b.dbName &&
           a.uninstallString == b.uninstallString && a.msiProduct == b.msiProduct;
  };
  EXPECT_TRUE(samePrograms(ReadProgramRow(programs, 0), msi));
  EXPECT_TRUE(samePrograms(ReadProgramRow(programs, 1), fileObject));
  // The found-products lookup ignores case, so the lower-case name matches Coupon Helper. Coupon
  // was never marked, so it reads as not found.
  EXPECT_TRUE(IsProductFound(programs, L"coupon helper"));
  EXPECT_FALSE(IsProductFound(programs, fileObject.dbName));

  const AutostartRowDetails runBack = ReadAutostartRow(autostart, 0);
  EXPECT_EQ(runBack.group, run.group);
  EXPECT_EQ(runBack.registryKey, run.registryKey);
  EXPECT_EQ(runBack.path, run.path);
  EXPECT_EQ(runBack.userName, run.userName);
  EXPECT_EQ(runBack.valueName, run.valueName);
  EXPECT_EQ(runBack.valueData, run.valueData);
  const AutostartRowDetails taskBack = ReadAutostartRow(autostart, 1);
  EXPECT_EQ(taskBack.group, kGroupScheduledTasks);
  // A field absent from the file reads back as empty text.
  EXPECT_EQ(taskBack.registryKey, L"");
  EXPECT_EQ(taskBack.path, task.path);

  const RegistryEntryParts valueBack = ReadMalwareRegistryRow(malware, 0);
  EXPECT_EQ(valueBack.count, 2);
  EXPECT_EQ(valueBack.key, value.key);
  EXPECT_EQ(valueBack.valueName, value.valueName);
  // Data that was never filed for the value row reads back empty, not as the ignored text.
  EXPECT_EQ(valueBack.data, L"");
  const RegistryEntryParts entryBack = ReadMalwareRegistryRow(malware, 1);
  EXPECT_EQ(entryBack.count, 3);
  EXPECT_EQ(entryBack.data, entry.data);

  // ReadRowPlaces pulls the location fields from a row of the autostart tab here. No extension
  // path was ever filed, so it is empty.
  const RowPlaceDetails places = ReadRowPlaces(autostart, 0);
  EXPECT_EQ(places.registryKey, run.registryKey);
  EXPECT_EQ(places.valueName, run.valueName);
  EXPECT_EQ(places.path, run.path);
  EXPECT_EQ(places.extensionPath, L"");
}

// The removal acts on a registry row by its parts only: a row whose count
// is missing or out of range must read as no parts at all, never as a key
// to delete.
TEST(RowRecords, MalwarePartsOutsideOneToThreeAreNeitherFiledNorRead) {
  ScratchFolder scratch;
  ResultSet results;
  ASSERT_TRUE(StartNewResults(results, scratch.Path(), 12));
  ResultList malware = TabList(results, kMalwareTab);
  // Counts of 0 and 4 file nothing at all, so rows 0 and 1 stay absent.
  EXPECT_EQ(StoreMalwareRegistryRow(malware, 0, {L"HKLM64\\SOFTWARE\\Bad", L"", L"", 0}), 0);
  EXPECT_EQ(StoreMalwareRegistryRow(malware, 1, {L"HKLM64\\SOFTWARE\\Bad", L"v", L"d", 4}), 0);
  // Row 2 is written by hand, with a key here and a Parts field in the loop, so reading is tested
  // without the storing rules in the way.
  ASSERT_TRUE(WriteDetail(malware, L"2", L"Registry Key", L"HKLM64\\SOFTWARE\\Bad"));
  struct Case {
    const wchar_t* parts;
    int count;
  };
  // The nullptr case must come first, while no Parts field exists yet, and each later case
  // overwrites the one before. Only "1" is in range, and only then is the key read back. Zero,
  // four, words and negatives all give count 0 and an empty key.
  for (const Case& c : {Case{nullptr, 0}, Case{L"0", 0}, Case{L"4", 0}, Case{L"two", 0}, Case{L"-1", 0},
                        Case{L"1", 1}}) {
    if (c.parts) {
      ASSERT_TRUE(WriteDetail(malware, L"2", kDetailParts, c.parts));
    }
    const RegistryEntryParts parts = ReadMalwareRegistryRow(malware, 2);
    EXPECT_EQ(parts.count, c.count) << (c.parts ? c.parts : L"(none)");
    EXPECT_EQ(parts.key, c.count ? L"HKLM64\\SOFTWARE\\Bad" : L"");
  }
  // The rows refused when stored also read back as having no parts.
  for (int key : {0, 1}) {
    EXPECT_EQ(ReadMalwareRegistryRow(malware, key).count, 0);
  }
}

}  // namespace
}  // namespace tavrin
