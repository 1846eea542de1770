// The Holter consultation against the fake centre: the task queue and its
// file, the refresh of task states from the centre's texts and records, the
// doctors' list, the sending of a long-recording folder (registration, the
// folder's data.xml, the package, the upload, the queued task, a re-send) and
// the fetching of its results and protocol.

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <zip.h>

#include <sys/stat.h>

#include <bit>
#include <chrono>
#include <map>
#include <mutex>

#include "ConsultationTestSupport.h"
#include "FakeCentre.h"
#include "TeleTestSupport.h"
#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "holter/LongRecordingFiles.h"
#include "holter/consultation/HolterConsultation.h"
#include "holter/consultation/HolterExperts.h"
#include "holter/consultation/HolterTasks.h"
#include "tele/ItemsDataServerClient.h"

namespace talvesk::holter {
namespace {

namespace fs = std::filesystem;
using test::FakeCentre;
using test::Peer;

constexpr const char* kKey = test::kHolterKey;
// Dates are doubles counted in days, so an hour is 1/24. The tests write ages as now - 19 * kHour
// and minutes as n / 1440.0.
constexpr double kHour = 1.0 / 24.0;
// 9 March 2011 14:05:07, the recording's start in uid.dta.
const double kStart = makeDateTime(2011, 3, 9, 14, 5, 7);
// The recording's start written as day, month, year, hour, minute and second with two digits each:
// 09 03 11 14 05 07. It is the folder prefix of the packed entries and the last part of the path
// asked from the centre, so it must follow kStart.
constexpr const char* kUid = "090311140507";

std::string cp1251(const std::string& utf8) { return cp::utf8ToCp1251(utf8); }

// A zip read back by the test itself: entry name -> (bytes, mtime).
struct ZipEntry {
  std::string bytes;
  std::time_t mtime = 0;
};
// Gives an empty map if the archive does not open. The source refers to the caller's bytes without
// copying them, which is fine because every entry is read out before the function returns. The map
// sorts by name, so the order of entries in the archive is lost.
std::map<std::string, ZipEntry> readZip(const std::string& bytes) {
  std::map<std::string, ZipEntry> out;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
  zip_error_fini(&err);
  if (!za) {
    // An archive that opened owns its source and frees it later. After a failed open it is still
    // ours, so it is freed only on this path.
    zip_source_free(src);
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, data.data(), data.size());
    zip_fclose(f);
    out[st.name] = {data, st.mtime};
  }
  // Closes the archive without writing anything and frees the source with it.
  zip_discard(za);
  return out;
}

// The centre's own result archive.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries, std::time_t mtime) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
  // zip_close drops one reference to the source. This extra one keeps the finished archive in
  // memory so that it can be read back below, and zip_source_free releases it at the end.
  zip_source_keep(buffer);
  zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &err);
  zip_error_fini(&err);
  for (const auto& [name, data] : entries) {
    // libzip reads an entry's data only in zip_close, so each entry gets its own heap copy. The
    // last argument of zip_source_buffer hands the copy over to be released with free, hence
    // malloc. The extra byte keeps the request above zero for an empty entry.
    char* copy = static_cast<char*>(malloc(data.size() + 1));
    memcpy(copy, data.data(), data.size());
    zip_source_t* s = zip_source_buffer(za, copy, data.size(), 1);
    const zip_int64_t i = zip_file_add(za, name.c_str(), s, ZIP_FL_OVERWRITE);
    zip_file_set_mtime(za, static_cast<zip_uint64_t>(i), mtime, 0);
  }
  // The archive's bytes exist in the buffer only after this call. Before it the entries are merely
  // queued.
  zip_close(za);
  zip_source_open(buffer);
  // Seeking to the end and asking for the position gives the archive's size. The second seek goes
  // back to the start, otherwise the read would find nothing.
  zip_source_seek(buffer, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  std::string out(static_cast<std::size_t>(size), '\0');
  zip_source_read(buffer, out.data(), out.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  return out;
}

// A file that cannot be examined gives 0, because the structure is zeroed first and the result of
// stat is not looked at.
std::time_t mtimeOf(const fs::path& f) {
  struct stat st {};
  ::stat(f.c_str(), &st);
  return st.st_mtime;
}

void setMtime(const fs::path& f, std::time_t t) {
  // The file clock may count from another epoch than the system clock, so the time has to be
  // converted and not just copied.
  fs::last_write_time(f, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(t)));
}

// Records what the sending or receiving reports and can play the user's cancel. A test arms
// cancelAtArchive or cancelAtTransfer, and the first progress report of that kind raises cancel,
// which the code under test then sees through cancelled().
class RecordingProgress : public ITransferProgress {
 public:
  void setMode(int mode) override {
    modes.push_back(mode);
    // A new mode starts without a cancel, so one raised in an earlier stage does not leak into the
    // next. The armed flags stay set and raise it again at the next matching report.
    cancel = false;
  }
  void show() override { shown = true; }
  void close() override {
    shown = false;
    ++closes;
  }
  void setDetail(const std::string& text) override { details.push_back(text); }
  void setTransfer(int percent) override {
    transfer.push_back(percent);
    if (cancelAtTransfer) cancel = true;
  }
  void setArchive(int) override {
    if (cancelAtArchive) cancel = true;
  }
  void setEntry(int) override {}
  void pump() override {}
  bool cancelled() const override { return cancel; }

  std::vector<int> modes, transfer;
  std::vector<std::string> details;
  bool shown = false, cancel = false, cancelAtTransfer = false, cancelAtArchive = false;
  int closes = 0;
};

// Stands in for the windows of the program. Questions are answered from a list prepared by the
// test, and all texts, documents and viewer starts are kept for the checks afterwards.
class ScriptedUi : public IConsultationUi {
 public:
  std::optional<std::pair<std::string, std::string>> chooseExpert(tele::ItemsDataServerClientHolter& client,
                                                                  const std::string& zone) override {
    // The third argument is false, so doctors who are off line are listed too. The first row is
    // chosen, that is the first by name, and an empty list counts as no choice.
    const auto rows = ListHolterExperts(client, zone, false);
    listed = rows.size();
    if (rows.empty()) return std::nullopt;
    return std::make_pair(rows.front().id, rows.front().name);
  }
  std::optional<std::string> sendComment() override { return comment; }
  bool ask(const std::string& q) override {
    questions.push_back(q);
    // Answers are used up from the front. Once they run out the reply is no, so a question the
    // test did not foresee never gets agreement.
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  void warn(const std::string& t) override { warnings.push_back(t); }
  void error(const std::string& t) override { errors.push_back(t); }
  void timedMessage(const std::string& t) override { timed.push_back(t); }
  void setBusy(bool b) override { busy.push_back(b); }
  ITransferProgress& progress() override { return bar; }
  void openDocument(const fs::path& f) override { opened.push_back(f); }
  void runViewer(const fs::path& f) override { viewer.push_back(f); }

  // An empty string means the user sends without a comment, while nullopt means the comment was
  // not given at all and stops the sending. The default is therefore an empty string and not
  // nullopt.
  std::optional<std::string> comment = std::string();
  std::vector<bool> answers, busy;
  std::vector<std::string> questions, warnings, errors, timed;
  std::vector<fs::path> opened, viewer;
  std::size_t listed = 0;
  RecordingProgress bar;
};

// A program folder with the device's profile and one long-recording folder.
class Consultation : public ::testing::Test {
 protected:
  Consultation() {
    test::ensureCoreApplication();
    test::writeHolterDeviceProfile(program.path(), "North, South-2");
    test::writeHolterFolder(folder, kStart);
    // The subfolder with its file is there to show that only the files directly in the recording
    // folder are packed. The hidden and the read-only file, by contrast, are expected in the
    // package.
    fs::create_directories(folder / "sub");
    IniFile ini(folder / "Pacient.dta");
    ini.writeFloat("Police", "BirthDate", makeDateTime(1950, 2, 1));
    ini.writeInteger("Police", "Gender", 1);
    ini.writeString("Police", "Num", "77");
    test::writeFile(folder / "tqzn.dta", std::string(70000, 'x'));
    test::writeFile(folder / ".hidden", "hidden");
    test::writeFile(folder / "readonly.dat", "ro");
    fs::permissions(folder / "readonly.dat", fs::perms::owner_read);
    test::writeFile(folder / "sub" / "inner.dat", "inner");

    // Registration of the patient. The request is kept in UTF-8 for comparison, and the answer 512
    // is the id that must turn up later as ObjectID in Pacient.dta, in data.xml and in the paths
    // of the results.
    centre.onDevice(10, [this](Peer& p) {
      std::lock_guard hold(m);
      requests.push_back(cp::cp1251ToUtf8(p.plainText()));
      p.sendText("512");
    });
    // Takes an upload. The fields come as one stream, so they must be read in exactly this order,
    // including the three words that are not checked, or the size and the bytes would be taken
    // from the wrong place.
    centre.onDevice(23, [this](Peer& p) {
      p.word();
      const std::string name = p.text();
      p.word();
      p.word();
      const std::int32_t size = p.word();
      const std::string bytes = p.bytes(static_cast<std::size_t>(size));
      {
        std::lock_guard hold(m);
        uploads.push_back({name, bytes});
      }
      // The status goes first and the new measurement id after it, even when the status is an
      // error. A negative uploadStatus lets a test check that 4711 is then not used.
      p.send(uploadStatus);
      p.send(4711);
    });
    centre.onDevice(24, [this](Peer& p) {
      // The note goes into the centre's log as, for example, cancel:4000. The re-send test
      // searches the log for it.
      p.note("cancel:" + std::to_string(p.word()));
      p.send(cancelAnswer);
    });
  }
  // Gives the read-only file its permissions back before the members, the temporary folder among
  // them, are destroyed. The error code form is used because a destructor must not throw, for
  // instance when a test has removed the file.
  ~Consultation() override {
    std::error_code ec;
    fs::permissions(folder / "readonly.dat", fs::perms::owner_all, ec);
  }

  HolterConsultationSettings settings() {
    HolterConsultationSettings s = test::centreSettings(program.path(), centre.port());
    // The patient is read from the folder as usual and only diagn1 is replaced. The value is taken
    // when the function is called, so a test may still change it after building the settings. The
    // function refers to the fixture and must not outlive it.
    s.patientOf = [this](const fs::path& f) {
      ConsultationPatient p = PatientOfFolder(f);
      p.diagn1 = diagn1;
      return p;
    };
    return s;
  }
  TaskQueue::ClientFactory items() {
    return [this] { return test::itemsClient(centre.port()); };
  }
  // Tasks keep their folder's path with a slash at the end, and the viewer is started with it as
  // well, so comparisons need this form.
  std::string folderText() const { return folder.string() + "/"; }
  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const std::string& l : centre.log())
      if (l.rfind("cmd:", 0) == 0 || l.rfind("cancel:", 0) == 0) out.push_back(l);
    return out;
  }
  // Items 31 and 34 as the centre holds one task: its text and its record.
  void serveTaskState(const std::string& text, std::optional<std::pair<int, double>> record) {
    // The request holds a count and then that many ids. Each id gets the same text, so all tasks
    // of a queue look alike to the refresh. The text is captured by value because the handler runs
    // after this function has returned.
    centre.onItems(31, [text](Peer& p) {
      const std::int32_t n = p.word();
      for (std::int32_t i = 0; i < n; ++i) {
        p.word();
        p.sendText(text);
      }
    });
    // The record of one task: -5 alone if there is none, otherwise 0, the start time, the state,
    // the doctor's id and name, and a closing 0.
    centre.onItems(34, [record](Peer& p) {
      p.word();
      if (!record) {
        p.send(-5);
        return;
      }
      p.send(0);
      const auto bits = std::bit_cast<std::uint64_t>(record->second);
      std::string raw(8, '\0');
      for (int i = 0; i < 8; ++i) raw[i] = static_cast<char>(bits >> (8 * i));
      p.sendRaw(test::obfuscate(raw, kKey));
      p.send(record->first);
      p.sendText("doc-5");
      p.sendText(cp1251("Сидоров"));
      p.send(0);
    });
  }

  // folder and tasksFile are built from this member, so it must be declared before them.
  test::TempDir program;
  fs::path folder = program / "dlit" / "IVANOV_2011_03_09_00012";
  fs::path tasksFile = program / "Settings" / "MeasurementProcessTasks1.xml";
  // The clock of the tests, handed to the queue as a function so that ages are exact and do not
  // depend on the day the tests run. Each lambda reads the field by reference.
  double now = makeDateTime(2011, 3, 10, 12, 0, 0);
  int diagn1 = 0;
  // Set by the test and read by the handlers on the server's threads, hence atomic. The recorded
  // requests and uploads are filled under the mutex m for the same reason.
  std::atomic<std::int32_t> uploadStatus{0}, cancelAnswer{0};
  std::mutex m;
  std::vector<std::string> requests;
  std::vector<std::pair<std::string, std::string>> uploads;
  ScriptedUi ui;
  // Declared last: its server threads end first, before what they fill.
  FakeCentre centre{kKey};
};

// ---- The task queue and its file -------------------------------------------

TEST_F(Consultation, ThirtyOneTasksKeepTheNewestThirtyInTheFile) {
  {
    MeasurementProcessTasks tasks(tasksFile, [&] { return now; });
    for (int i = 0; i < 31; ++i) {
      fs::create_directories(program / ("f" + std::to_string(i)));
      tasks.AddTask((program / ("f" + std::to_string(i))).string() + "/", kTaskSent, kDispatcherName, "");
    }
    // The limit of thirty does not apply to the list in memory. It holds 31 tasks here and only
    // the file is cut.
    ASSERT_EQ(tasks.tasks().size(), 31u);
  }
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(tasksFile.c_str()));
  const pugi::xml_node root = doc.child("ROOT");
  EXPECT_STREQ(root.attribute("xmlns:dt").value(), "urn:schemas-microsoft-com:datatypes");
  EXPECT_STREQ(root.child("Version").text().get(), "0");
  std::vector<std::string> names;
  for (pugi::xml_node n : root.child("Items").children()) names.push_back(n.name());
  // An element is numbered by its place in the memory list. Of the places 0 to 30 the oldest, 0,
  // is left out, so the names run from Item1 to Item30.
  ASSERT_EQ(names.size(), 30u);
  EXPECT_EQ(names.front(), "Item1");
  EXPECT_EQ(names.back(), "Item30");
  const pugi::xml_node first = root.child("Items").first_child();
  std::vector<std::string> fields;
  for (pugi::xml_node n : first.children()) fields.push_back(n.name());
  EXPECT_EQ(fields, (std::vector<std::string>{"Timestamp", "MeasurementID", "ID", "Path", "FIO", "Gender", "BirthDate",
                                              "Status", "Status_Timestamp", "ExpertID", "ExpertName"}));

  MeasurementProcessTasks reread(tasksFile, [&] { return now; });
  ASSERT_EQ(reread.tasks().size(), 30u);
  EXPECT_EQ(reread.tasks().front()->Path, (program / "f1").string() + "/");
  EXPECT_EQ(reread.tasks().front()->Timestamp, now);
  EXPECT_EQ(reread.tasks().front()->ExpertName, kDispatcherName);
  // After the re-read, f1 stands at place 0, so saving again numbers the same thirty tasks from
  // Item0 to Item29. The numbers are thus no lasting identity of a task.
  ASSERT_TRUE(reread.Save());
  ASSERT_TRUE(doc.load_file(tasksFile.c_str()));
  EXPECT_STREQ(doc.child("ROOT").child("Items").first_child().name(), "Item0");
  EXPECT_STREQ(doc.child("ROOT").child("Items").last_child().name(), "Item29");
}

TEST_F(Consultation, ATaskIsMadeFromTheFolderAndReplacesTheFoldersEarlierOne) {
  // Must be written before the task is added, since AddTask takes the measurement id, the name,
  // the number and the gender from the folder's Pacient.dta.
  IniFile(folder / "Pacient.dta").writeInteger("DB", "MeasurementID", 99);
  MeasurementProcessTasks tasks(tasksFile, [&] { return now; });
  fs::create_directories(program / "other");
  tasks.AddTask(folderText(), kTaskSent, "А", "a");
  tasks.AddTask((program / "other").string() + "/", kTaskSent, "Б", "b");
  tasks.AddTask(folderText(), kTaskSent, "В", "c");
  // Three additions leave two tasks: the third has the path of the first and takes its place in
  // the queue. It is put at the back and not where the old one stood, so the order is now other,
  // folder.
  ASSERT_EQ(tasks.tasks().size(), 2u);
  const MeasurementProcessTask& t = *tasks.tasks().back();
  EXPECT_EQ(t.Path, folderText());
  EXPECT_EQ(t.ExpertName, "В");
  EXPECT_EQ(t.MeasurementID, 99);
  EXPECT_EQ(t.FIO, "Иванов Пётр Ильич");
  EXPECT_EQ(t.ID, "77");
  EXPECT_EQ(t.Gender, 1);
  EXPECT_EQ(t.Status_Timestamp, 0);
  // Written in UTF-8 and read back the same.
  MeasurementProcessTasks reread(tasksFile);
  EXPECT_EQ(reread.tasks().back()->FIO, "Иванов Пётр Ильич");
}

TEST_F(Consultation, AFileOfAnotherVersionIsIgnored) {
  fs::create_directories(tasksFile.parent_path());
  // A version other than 0 makes the whole file count as empty. The second file has no Version at
  // all and is read, and its task is accepted although the element is called Other and not Item0.
  test::writeFile(tasksFile, "<?xml version='1.0'?><ROOT><Version>1</Version><Items><Item0><MeasurementID>5"
                             "</MeasurementID></Item0></Items></ROOT>");
  EXPECT_TRUE(MeasurementProcessTasks(tasksFile).tasks().empty());
  test::writeFile(tasksFile, "<?xml version='1.0'?><ROOT><Items><Other><MeasurementID>5</MeasurementID>"
                             "</Other></Items></ROOT>");
  const MeasurementProcessTasks read(tasksFile);
  ASSERT_EQ(read.tasks().size(), 1u);
  EXPECT_EQ(read.tasks()[0]->MeasurementID, 5);
  EXPECT_EQ(read.tasks()[0]->Gender, 1);  // absent: male
}

TEST_F(Consultation, CancellingIsRefusedOnlyWithinTwentyHoursOfProcessing) {
  MeasurementProcessTasks tasks(tasksFile, [&] { return now; });
  IniFile(folder / "Pacient.dta").writeInteger("DB", "MeasurementID", 8);
  tasks.AddTask(folderText(), kTaskSent, kDispatcherName, "");
  EXPECT_TRUE(tasks.CanCancel(8));
  // The limit lies between the 19 hours refused here and the 21 hours allowed below, counted from
  // the status time. Only a task in processing is held back: one processed an hour ago may be
  // cancelled, and so may an id the queue does not know.
  tasks.SetStatus(8, kTaskProcessing, now - 19 * kHour);
  EXPECT_FALSE(tasks.CanCancel(8));
  tasks.SetStatus(8, kTaskProcessing, now - 21 * kHour);
  EXPECT_TRUE(tasks.CanCancel(8));
  tasks.SetStatus(8, kTaskProcessed, now - 1 * kHour);
  EXPECT_TRUE(tasks.CanCancel(8));
  EXPECT_TRUE(tasks.CanCancel(1234));  // no such task
}

TEST(HolterTaskTexts, ElapsedTimeAndStatusTexts) {
  MeasurementProcessTask t;
  const double now = 40000.5;
  struct Case {
    std::uint8_t status;
    double sent, statusTime;
    const char* text;
  };
  // A time of 0 means unknown and gives a question mark. Under an hour the hours are left out, and
  // above a day they go on counting: 25 * 60 + 5 = 1505 minutes give 25 hours and 05 minutes, not
  // a day and an hour.
  const Case cases[] = {
      {kTaskSent, 0, 0, "?"},
      {kTaskSent, now - 5.0 / 1440, 0, "05 мин."},
      {kTaskProcessing, now - 3 * kHour, 0, "?"},  // status 5 counts from its own time
      {kTaskProcessing, 0, now - (25 * 60 + 5) / 1440.0, "25 ч. 05 мин."},
      {kTaskAssigned, now - (2 * 60 + 30) / 1440.0, 0, "02 ч. 30 мин."},
  };
  for (const Case& c : cases) {
    t.Status = c.status;
    t.Timestamp = c.sent;
    t.Status_Timestamp = c.statusTime;
    EXPECT_EQ(ElapsedText(t, now), c.text) << c.text;
  }
  EXPECT_STREQ(TaskStatusText(5), "обработка...");
  EXPECT_STREQ(TaskStatusText(6), "обработано врачом");
  EXPECT_STREQ(TaskStatusText(9), "?");
}

// ---- The refresh of the task states ----------------------------------------

TEST_F(Consultation, TheCentresTextsAndRecordsGiveTheTaskStatus) {
  const std::string waiting = "<ROOT><TaktCode>0</TaktCode></ROOT>";
  struct Case {
    std::string text;
    std::optional<std::pair<int, double>> record;
    std::uint8_t status;
    // -1 stands for the time set before the refresh, now - 1, which shows that the refresh left
    // the task alone.
    double statusTime;  // 0: "now"
    const char* expert;
  };
  const double started = now - 3 * kHour;
  // A takt code of 2 settles the task as processed without a record. With code 0 the record
  // decides: state 0 is sent, 2 assigned, 4 processing since the record's own time, 5 processed.
  // States 3 and 9 change nothing, not even the doctor's name, although the record carries one.
  const Case cases[] = {
      {"<ROOT><TAKTCODE>2</TAKTCODE></ROOT>", std::nullopt, kTaskProcessed, 0, kDispatcherName},
      {"E", std::nullopt, kTaskSentToDoctor, -1, kDispatcherName},  // unchanged: the centre cannot serve it
      {waiting, std::nullopt, kTaskSent, 0, kDispatcherName},
      {waiting, std::make_pair(0, 0.0), kTaskSent, 0, "Сидоров"},
      {waiting, std::make_pair(2, 0.0), kTaskAssigned, 0, "Сидоров"},
      {waiting, std::make_pair(3, 0.0), kTaskSentToDoctor, -1, kDispatcherName},  // as it was
      {waiting, std::make_pair(4, started), kTaskProcessing, started, "Сидоров"},
      {waiting, std::make_pair(5, 0.0), kTaskProcessed, 0, "Сидоров"},
      {waiting, std::make_pair(9, 0.0), kTaskSentToDoctor, -1, kDispatcherName},  // unknown state
  };
  IniFile(folder / "Pacient.dta").writeInteger("DB", "MeasurementID", 31);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.record ? c.record->first : -1));
    // The queue reads the file when it is built, so the task of the case before would otherwise
    // still be there.
    fs::remove(tasksFile);
    TaskQueue queue(tasksFile, items(), [&] { return now; });
    queue.list().AddTask(folderText(), kTaskSent, kDispatcherName, "");
    // The starting status differs from kTaskSent, the result of some cases. A refresh that wrongly
    // did nothing would otherwise pass them unnoticed.
    queue.list().SetStatus(31, kTaskSentToDoctor, now - 1);
    serveTaskState(c.text, c.record);
    EXPECT_TRUE(queue.UpdateTaskStates());
    // What the file holds, read back.
    const MeasurementProcessTasks read(tasksFile);
    ASSERT_EQ(read.tasks().size(), 1u);
    const MeasurementProcessTask& t = *read.tasks()[0];
    EXPECT_EQ(t.Status, c.status);
    EXPECT_EQ(t.Status_Timestamp, c.statusTime == 0 ? now : c.statusTime == -1 ? now - 1 : c.statusTime);
    EXPECT_EQ(t.ExpertName, c.expert);
    if (std::string(c.expert) == "Сидоров") { EXPECT_EQ(t.ExpertID, "doc-5"); }
  }
}

TEST_F(Consultation, ARefreshAskedToEndStopsAfterItsCurrentTask) {
  TaskQueue queue(tasksFile, items(), [&] { return now; });
  for (int i = 0; i < 3; ++i) {
    const fs::path f = program / ("f" + std::to_string(i));
    fs::create_directories(f);
    IniFile(f / "Pacient.dta").writeInteger("DB", "MeasurementID", 100 + i);
    queue.list().AddTask(f.string() + "/", kTaskSent, kDispatcherName, "");
  }
  // This text is no XML at all, yet it counts as processed, unlike the text E in the test above.
  // No record is needed, so every task of the queue would become processed if the refresh went on.
  serveTaskState("processed", std::nullopt);
  int asked = 0;
  // The function already says stop at its first call, and still the first task has its new status.
  // It is therefore asked after a task and not before it. The result false tells that the refresh
  // did not reach the end.
  EXPECT_FALSE(queue.UpdateTaskStates([&] { return ++asked >= 1; }));
  const MeasurementProcessTasks read(tasksFile);
  EXPECT_EQ(read.tasks()[0]->Status, kTaskProcessed);
  EXPECT_EQ(read.tasks()[1]->Status, kTaskSent);
  EXPECT_EQ(read.tasks()[2]->Status, kTaskSent);
}

// ---- The doctors of the experts panel --------------------------------------

TEST(HolterExpertZones, ZonesAreSplitAndMatchedAsPiecesOfText) {
  // Zones are split at commas, lose their blanks, even inner ones, and are put in capitals. Pieces
  // left empty are dropped, so " , a b,," gives just AB.
  EXPECT_EQ(SplitZoneList("North, South-2"), (std::vector<std::string>{"NORTH", "SOUTH-2"}));
  EXPECT_EQ(SplitZoneList(" , a b,,"), (std::vector<std::string>{"AB"}));
  EXPECT_TRUE(SplitZoneList("").empty());
  const auto own = SplitZoneList("North, South-2");
  struct Case {
    const char* doctor;
    bool serves;
  };
  // A doctor serves if one of his zones is a piece of one of the device's zones: SOUTH is found
  // within SOUTH-2. For "east,north" the second zone is enough.
  const Case cases[] = {{"south", true}, {"NORTH", true}, {"east,north", true}, {"West", false}, {"?", false},
                        {"", false}};
  for (const Case& c : cases) EXPECT_EQ(ZoneServes(SplitZoneList(c.doctor), own), c.serves) << c.doctor;
  // Cyrillic letters are compared as they are.
  EXPECT_TRUE(ZoneServes(SplitZoneList("Центр"), SplitZoneList("Центр-1")));
  // Only Latin letters are capitalised by the splitting, so a small Cyrillic first letter no
  // longer matches the capital one.
  EXPECT_FALSE(ZoneServes(SplitZoneList("центр"), SplitZoneList("Центр-1")));
  EXPECT_TRUE(HolterExpertRows({}, {}, "", false).empty());
}

TEST_F(Consultation, TheExpertsListHoldsTheDoctorsOfTheZonesSortedByName) {
  // Three doctors: Яковлев (on line, south), Белов (off line, north), Чернов (east).
  centre.onItems(24, [](Peer& p) {
    struct D {
      const char* id;
      int online, queue, processed;
    };
    const D doctors[] = {{"d1", 1, 3, 30}, {"d2", 0, 1, 10}, {"d3", 1, 0, 0}};
    p.send(3);
    for (const D& d : doctors) test::sendDoctorState(p, d.id, d.online, d.queue, d.processed);
  });
  // The client sends ids ended by an empty text. The answer is 0 and then four texts for each id,
  // in the order of the ids: name, zones, one left empty here, and phone. The order matters
  // because the answer does not repeat the ids.
  centre.onItems(7, [](Peer& p) {
    std::vector<std::string> ids;
    for (std::string n = p.plainText(); !n.empty(); n = p.plainText()) ids.push_back(n);
    p.send(0);
    const std::map<std::string, std::pair<std::string, std::string>> known = {
        {"d1", {"Яковлев", "south"}}, {"d2", {"Белов", "North"}}, {"d3", {"Чернов", "East"}}};
    for (const std::string& id : ids) {
      const auto& [name, zones] = known.at(id);
      p.sendText(cp::utf8ToCp1251(name));
      p.sendText(zones);
      p.sendText("");
      p.sendText("+7 " + id);
    }
  });
  auto client = items()();
  const auto all = ListHolterExperts(*client, "North, South-2", false);
  // d3 drops out because East is in neither of the device's zones. The other two come sorted by
  // name, so d2 stands before d1 although the centre sent it later.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "Белов");
  EXPECT_FALSE(all[0].online);
  EXPECT_EQ(all[0].phone, "+7 d2");
  EXPECT_EQ(all[1].name, "Яковлев");
  EXPECT_EQ(all[1].id, "d1");
  EXPECT_EQ(all[1].zones, "south");
  EXPECT_EQ(all[1].queue, 3);
  EXPECT_EQ(all[1].processed, 30);
  const auto online = ListHolterExperts(*client, "North, South-2", true);
  ASSERT_EQ(online.size(), 1u);
  EXPECT_EQ(online[0].name, "Яковлев");
  EXPECT_TRUE(ListHolterExperts(*client, "", false).empty());
}

// ---- Sending ---------------------------------------------------------------

TEST(HolterConsultationTexts, TheRequestTextWithAndWithoutTheMark) {
  ConsultationPatient p;
  // The name carries each kind of character to be watched: the ampersand, the angle brackets and
  // the double quote are escaped, while the apostrophe stays as it is.
  p.fam = "O'Neil & <Сын>";
  p.name = "\"Иван\"";
  p.pname = "Ильич";
  p.birthDate = QDate(1950, 2, 1);
  struct Case {
    int d1, d2;
    bool male;
    std::string middle;
  };
  // The mark appears when 21 stands in either of the two diagnosis fields, as the second and third
  // cases show. It goes between the name and the blank before the birth date, so the text without
  // it is otherwise identical.
  const Case cases[] = {{0, 0, true, "</Name> <BirthDate>"},
                        {21, 0, false, "</Name><IVR>1</IVR> <BirthDate>"},
                        {3, 21, true, "</Name><IVR>1</IVR> <BirthDate>"}};
  for (const Case& c : cases) {
    p.diagn1 = c.d1;
    p.diagn2 = c.d2;
    p.male = c.male;
    EXPECT_EQ(PatientRequestText(p, "North&1"),
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Version>1</Version><ResultVersion>1"
              "</ResultVersion><Name>O'Neil &amp; &lt;Сын&gt; &quot;Иван&quot; Ильич" +
                  c.middle + "01.02.1950</BirthDate><Gender>" + (c.male ? "М" : "Ж") +
                  "</Gender><Zone>North&amp;1</Zone></ROOT>");
  }
}

TEST_F(Consultation, SendingToTheDispatcherRegistersPacksUploadsAndQueues) {
  const std::time_t t0 = 1300000000;
  // Times depend on the length of the name, for example t0 + 480 s for tqzn.dta and t0 + 720 s for
  // readonly.dat. The files compared below thus have different times, and one time used for all
  // entries would be noticed.
  for (const char* f : {"tqzn.dta", ".hidden", "readonly.dat", "Pacient.dta", "uid.dta"})
    setMtime(folder / f, t0 + 60 * static_cast<int>(std::string(f).size()));
  diagn1 = 21;
  ui.comment = "срочно <б>";
  TaskQueue queue(tasksFile, items(), [&] { return now; });
  HolterConsultation c(settings(), queue, ui);
  c.setCurrentFolder(folder);
  ASSERT_TRUE(c.SendToConsultation(false)) << (ui.errors.empty() ? "" : ui.errors[0]);

  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("<Name>Иванов Пётр Ильич</Name><IVR>1</IVR> <BirthDate>01.02.1950</BirthDate>"
                             "<Gender>М</Gender><Zone>North, South-2</Zone>"),
            std::string::npos)
      << requests[0];
  // The comment goes into data.xml, never into the request.
  EXPECT_EQ(requests[0].find("срочно"), std::string::npos);

  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].first, "");  // the dispatcher: no expert id
  const auto entries = readZip(uploads[0].second);
  std::vector<std::string> names;
  for (const auto& [n, e] : entries) names.push_back(n);
  const std::string u = std::string(kUid) + "\\";
  // This is the map's sorting by bytes, not the order of packing: the dot comes before capitals
  // and these before small letters. sub/inner.dat is not among the names, and a backslash joins
  // the uid and the file name.
  EXPECT_EQ(names, (std::vector<std::string>{u + ".hidden", u + "Pacient.dta", u + "data.xml", u + "readonly.dat",
                                             u + "tqzn.dta", u + "uid.dta"}));
  for (const char* f : {"tqzn.dta", ".hidden", "readonly.dat"}) {
    // DOS times are kept to two seconds.
    EXPECT_NEAR(static_cast<double>(entries.at(u + f).mtime), static_cast<double>(mtimeOf(folder / f)), 2) << f;
  }
  EXPECT_EQ(entries.at(u + "tqzn.dta").bytes, std::string(70000, 'x'));
  // data.xml as packed: the registration's id and the comment, in Windows-1251.
  const std::string dataXml = entries.at(u + "data.xml").bytes;
  EXPECT_EQ(dataXml.rfind("<?xml version='1.0' encoding='windows-1251'?>", 0), 0u) << dataXml;
  pugi::xml_document data;
  // The text is turned into UTF-8 before parsing, so its declaration of windows-1251 would no
  // longer be true and is cut off. The 2 skips the characters of the closing "?>".
  const std::string dataUtf8 = cp::cp1251ToUtf8(dataXml.substr(dataXml.find("?>") + 2));
  ASSERT_TRUE(data.load_string(dataUtf8.c_str()));
  std::vector<std::string> children;
  for (pugi::xml_node n : data.child("ROOT").children()) children.push_back(n.name());
  EXPECT_EQ(children, (std::vector<std::string>{"Type", "Name", "BirthDate", "Gender", "Object"}));
  const pugi::xml_node root = data.child("ROOT");
  EXPECT_STREQ(root.child("Type").text().get(), "1");
  EXPECT_STREQ(root.child("Name").text().get(), "Иванов Пётр Ильич");
  EXPECT_STREQ(root.child("BirthDate").text().get(), "01.02.1950");
  EXPECT_STREQ(root.child("Gender").text().get(), "М");
  EXPECT_STREQ(root.child("Object").child("ID").text().get(), "512");
  EXPECT_STREQ(root.child("Object").child("DATA").child("CitoComment").text().get(), "срочно <б>");
  // Pacient.dta in the package already holds the patient's server id.
  EXPECT_NE(entries.at(u + "Pacient.dta").bytes.find("ObjectID=512"), std::string::npos);

  const IniFile pacient(folder / "Pacient.dta");
  EXPECT_EQ(pacient.readInteger("DB", "ObjectID", 0), 512);
  EXPECT_EQ(pacient.readInteger("DB", "ObjectServerID", 0), 1);
  // The id that came back with the upload is stored in the folder, where a later sending finds it
  // and recognises the study as already queued.
  EXPECT_EQ(pacient.readInteger("DB", "MeasurementID", 0), 4711);
  ASSERT_EQ(queue.list().tasks().size(), 1u);
  const MeasurementProcessTask& t = *queue.list().tasks()[0];
  EXPECT_EQ(t.MeasurementID, 4711);
  EXPECT_EQ(t.Status, kTaskSent);
  EXPECT_EQ(t.ExpertName, kDispatcherName);
  EXPECT_EQ(t.ExpertID, "");
  EXPECT_EQ(t.Path, folderText());
  EXPECT_EQ(ui.timed, (std::vector<std::string>{"Обследование отправлено на консультацию."}));
  EXPECT_EQ(ui.bar.modes, (std::vector<int>{1, 4, 1}));
  EXPECT_EQ(ui.bar.transfer.back(), 100);
  EXPECT_FALSE(ui.bar.shown);
  // The busy state is switched on and off exactly once. The failing upload below expects the same
  // pair, so an error must not leave it on.
  EXPECT_EQ(ui.busy, (std::vector<bool>{true, false}));
  // The package went through a file of the program's Temp folder, removed afterwards.
  EXPECT_TRUE(fs::is_empty(program / "Temp"));
}

TEST_F(Consultation, SendingToAChosenExpertNamesTheExpert) {
  centre.onItems(24, [](Peer& p) {
    p.send(1);
    test::sendDoctorState(p, "doc-9", 1, 0, 0);
  });
  centre.onItems(7, [](Peer& p) {
    // The ids have to be read up to the empty text that ends them, even though they are not used,
    // before the answer is sent.
    while (!p.plainText().empty()) {
    }
    p.send(0);
    p.sendText(cp1251("Петров"));
    p.sendText("South");
    p.sendText("");
    p.sendText("");
  });
  TaskQueue queue(tasksFile, items(), [&] { return now; });
  HolterConsultation c(settings(), queue, ui);
  c.setCurrentFolder(folder);
  // With true the expert is asked for. ScriptedUi takes the first of the list, here the only
  // doctor, whose zone South fits the device's South-2.
  ASSERT_TRUE(c.SendToConsultation(true)) << (ui.errors.empty() ? "" : ui.errors[0]);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].first, "doc-9");
  EXPECT_EQ(queue.list().tasks().at(0)->ExpertName, "Петров");
  EXPECT_EQ(queue.list().tasks().at(0)->ExpertID, "doc-9");
}

TEST_F(Consultation, AResendAsksRefreshesAndHonoursTheDoctorsWork) {
  IniFile(folder / "Pacient.dta").writeInteger("DB", "MeasurementID", 4000);
  struct Case {
    const char* what;
    double startedHoursAgo;
    std::int32_t cancelAnswer;
    std::vector<bool> answers;
    bool sent;
    bool cancelSent;
  };
  // Nineteen hours of processing stop the sending before the centre is asked to cancel. At 21
  // hours the centre is asked, and its answer decides: 0 and -19 go on at once, while -20 brings a
  // second question whose answer settles the matter.
  const Case cases[] = {
      {"no to the first question", 21, 0, {false}, false, false},
      {"processing for 19 hours", 19, 0, {true}, false, false},
      {"processing for 21 hours", 21, 0, {true}, true, true},
      {"refused, not sent anyway", 21, -20, {true, false}, false, true},
      {"refused, sent anyway", 21, -20, {true, true}, true, true},
      {"already gone", 21, -19, {true}, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove(tasksFile);
    uploads.clear();
    ui = ScriptedUi();
    ui.answers = k.answers;
    cancelAnswer = k.cancelAnswer;
    // A case that was sent has left 4711 here, so the old id is restored for each case.
    IniFile(folder / "Pacient.dta").writeInteger("DB", "MeasurementID", 4000);
    // The queue itself knows the task only as sent. That it is being processed, and since when,
    // comes from this record, so the expected refusal also proves that the states are refreshed
    // before the decision.
    serveTaskState("<ROOT><TAKTCODE>0</TAKTCODE></ROOT>", std::make_pair(4, now - k.startedHoursAgo * kHour));
    TaskQueue queue(tasksFile, items(), [&] { return now; });
    queue.list().AddTask(folderText(), kTaskSent, kDispatcherName, "");
    // The centre's log grows over all cases. Only the part written after this point belongs to the
    // current one, or an earlier cancel:4000 would be found again.
    const std::size_t before = centre.log().size();
    HolterConsultation c(settings(), queue, ui);
    c.setCurrentFolder(folder);
    EXPECT_EQ(c.SendToConsultation(false), k.sent);
    const auto log = centre.log();
    const bool cancelled =
        std::find(log.begin() + static_cast<long>(before), log.end(), "cancel:4000") != log.end();
    EXPECT_EQ(cancelled, k.cancelSent);
    EXPECT_EQ(uploads.size(), k.sent ? 1u : 0u);
    ASSERT_EQ(queue.list().tasks().size(), 1u);
    EXPECT_EQ(queue.list().tasks()[0]->MeasurementID, k.sent ? 4711 : 4000);
    EXPECT_EQ(ui.questions.at(0), "Обледование уже присутствует в очереди консультаций\r\n"
                                  "Отменить задание и отправить врачу заново?");
    if (k.startedHoursAgo == 19 && k.answers == std::vector<bool>{true}) {
      EXPECT_EQ(ui.warnings, (std::vector<std::string>{"Нельзя отменить задание.\r\n"
                                                       "Врач уже обрабатывает данное обследование."}));
    }
    if (k.cancelAnswer == -20) {
      EXPECT_EQ(ui.questions.at(1), "Невозможно отменить прошлое задание, врач уже приступил к работе над "
                                    "обследованием.\r\nВсе равно отправить ?");
    }
  }
}

TEST_F(Consultation, AFailedUploadQueuesNothingAndKeepsTheOldTask) {
  IniFile(folder / "Pacient.dta").writeInteger("DB", "MeasurementID", 4000);
  // State 3 leaves the task as sent, so nothing stands in the way of a re-send and the failure can
  // come only from the upload.
  serveTaskState("<ROOT><TAKTCODE>0</TAKTCODE></ROOT>", std::make_pair(3, 0.0));
  TaskQueue queue(tasksFile, items(), [&] { return now; });
  queue.list().AddTask(folderText(), kTaskSent, kDispatcherName, "");
  ui.answers = {true};
  uploadStatus = -7;
  HolterConsultation c(settings(), queue, ui);
  c.setCurrentFolder(folder);
  EXPECT_FALSE(c.SendToConsultation(false));
  EXPECT_EQ(ui.errors, (std::vector<std::string>{"ошибка выполнения, ErrorCode: -7"}));
  ASSERT_EQ(queue.list().tasks().size(), 1u);
  // The old task is replaced only after a successful upload. The centre did send 4711 after the
  // -7, but it appears neither here nor in the queue.
  EXPECT_EQ(queue.list().tasks()[0]->MeasurementID, 4000);
  EXPECT_TRUE(ui.timed.empty());
  EXPECT_FALSE(ui.bar.shown);
  EXPECT_EQ(ui.busy, (std::vector<bool>{true, false}));
}

TEST_F(Consultation, ACancelInTheProgressWindowEndsTheSending) {
  // A cancel while the package is packed (inside the zip library's own
  // loop) and while it is uploaded.
  for (const bool whilePacking : {true, false}) {
    SCOPED_TRACE(whilePacking ? "packing" : "uploading");
    ui = ScriptedUi();
    ui.bar.cancelAtArchive = whilePacking;
    ui.bar.cancelAtTransfer = !whilePacking;
    TaskQueue queue(tasksFile, items(), [&] { return now; });
    HolterConsultation c(settings(), queue, ui);
    c.setCurrentFolder(folder);
    EXPECT_FALSE(c.SendToConsultation(false));
    EXPECT_EQ(ui.errors, (std::vector<std::string>{"отменено пользователем"}));
    EXPECT_TRUE(queue.list().tasks().empty());
    // Still 0, the default: the measurement id is written only after a completed upload, so a
    // cancelled study does not look queued.
    EXPECT_EQ(IniFile(folder / "Pacient.dta").readInteger("DB", "MeasurementID", 0), 0);
    EXPECT_TRUE(fs::is_empty(program / "Temp"));
    // Cancelled while packing, nothing reached the centre.
    if (whilePacking) {
      EXPECT_TRUE(uploads.empty());
    }
  }
}

TEST_F(Consultation, NoCommentAndNoProfileSendNothing) {
  TaskQueue queue(tasksFile, items(), [&] { return now; });
  ui.comment = std::nullopt;
  {
    HolterConsultation c(settings(), queue, ui);
    c.setCurrentFolder(folder);
    EXPECT_FALSE(c.SendToConsultation(false));
  }
  // Expert mode without a Servers folder: nothing at all, and nothing said.
  ui.comment = std::string();
  HolterConsultationSettings s = settings();
  s.expertMode = true;
  HolterConsultation expert(s, queue, ui);
  expert.setCurrentFolder(folder);
  EXPECT_FALSE(expert.SendToConsultation(false));
  EXPECT_TRUE(ui.errors.empty());
  // Covers both attempts above: each one gives up before it opens a connection to register the
  // patient.
  EXPECT_EQ(centre.deviceConnections(), 0);
  EXPECT_FALSE(fs::exists(folder / "data.xml"));
}

TEST_F(Consultation, AFolderWithoutUidFailsAfterTheRegistration) {
  fs::remove(folder / "uid.dta");
  TaskQueue queue(tasksFile, items(), [&] { return now; });
  HolterConsultation c(settings(), queue, ui);
  c.setCurrentFolder(folder);
  EXPECT_FALSE(c.SendToConsultation(false));
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_NE(ui.errors[0].find("uid.dta"), std::string::npos);
  // The registration and the writing of data.xml come before the uid is needed, so both have
  // already happened when the sending fails. Only the upload is left out.
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_TRUE(uploads.empty());
  EXPECT_TRUE(fs::exists(folder / "data.xml"));
}

TEST_F(Consultation, ACommentIsRefusedForADataVersionBelowZero) {
  // The name is spelled with a capital here, and the error about the version shows that the file
  // was found and read all the same.
  test::writeFile(folder / "Data.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Version>-1</Version>"
                                       "<Object><DATA><CitoComment/></DATA></Object></ROOT>");
  try {
    SetStudyCitoComment(folder, "x");
    FAIL() << "accepted";
  } catch (const ConsultationError& e) {
    EXPECT_STREQ(e.what(), "неизвестная версия данных исследования");
  }
}

// ---- Receiving -------------------------------------------------------------

class Results : public Consultation {
 protected:
  Results() {
    centre.onDevice(19, [this](Peer& p) {
      {
        std::lock_guard hold(m);
        asked.push_back(p.plainText());
      }
      const std::string list = serverList;
      // An empty list is answered with a bare 0 in place of a text.
      if (list.empty()) p.send(0);
      else p.sendText(cp1251(list));
    });
    // Hands out the package. The path and the comma-joined names are kept as one entry,
    // path|names, so a test can tell this request from the one for the list, which holds the path
    // alone. The size must go before the bytes.
    centre.onDevice(18, [this](Peer& p) {
      const std::string path = p.plainText();
      const std::string names = p.plainText();
      {
        std::lock_guard hold(m);
        asked.push_back(path + "|" + names);
      }
      const std::string bytes = serverZip;
      p.send(static_cast<std::int32_t>(bytes.size()));
      p.sendRaw(bytes);
    });
  }
  std::string entry(const char* name, const char* stamp) {
    return std::string("<F><Info><Name>") + name + "</Name><ChangeTimeStamp>" + stamp + "</ChangeTimeStamp></Info></F>";
  }

  std::string serverList, serverZip;
  std::vector<std::string> asked;
  const std::time_t stored = 1400000000;
};

TEST(HolterResultsList, TheServerListIsReadAndJoined) {
  const std::string list =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><Files><A><Name>tqzn.dta</Name><X><ChangeTimeStamp>40000,5"
      "</ChangeTimeStamp></X></A><B><Name>FDEB.TMP</Name><ChangeTimeStamp>1</ChangeTimeStamp></B><C><Name>x</Name>"
      "</C><D><Deep><Name>Report.rtf</Name></Deep><ChangeTimeStamp>2.25</ChangeTimeStamp><Name>second</Name></D>"
      "<E><Name>fdeb2.tmp</Name><ChangeTimeStamp>1</ChangeTimeStamp></E></Files>";
  const auto files = ParseServerFileList(list);
  // Of the five groups C has no time and is dropped, which leaves A, B, D and E. In D the first
  // Name met counts, even deeper down, so the later "second" is ignored. A's time has a decimal
  // comma and is still read as 40000.5.
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].name, "tqzn.dta");
  EXPECT_EQ(files[0].changeTime, 40000.5);
  EXPECT_EQ(files[2].name, "Report.rtf");
  // The debug files stay in the parsed list and are left out only when the names are joined for
  // the request, whatever the case of their letters.
  EXPECT_EQ(JoinServerFileNames(files), "tqzn.dta,Report.rtf");
  EXPECT_TRUE(ParseServerFileList("").empty());
  EXPECT_THROW(ParseServerFileList("<F><A><Name>a</Name><ChangeTimeStamp>soon</ChangeTimeStamp></A></F>"),
               ConsultationError);
}

TEST_F(Results, EditedResultsAreFetchedByBareNamesWithTheirTimes) {
  test::writeFile(folder / "data.xml", "");
  // An older id that the registration has to replace: the paths asked below begin with 512 and not
  // with 3.
  IniFile(folder / "Pacient.dta").writeInteger("DB", "ObjectID", 3);
  {
    // A comment written at sending survives the receiving.
    TaskQueue q(tasksFile, items(), [&] { return now; });
    HolterConsultation c(settings(), q, ui);
    c.setCurrentFolder(folder);
    auto client = c.newDeviceClient();
    c.WriteStudyDataXml(folder, *client, false);
    SetStudyCitoComment(folder, "важно");
  }
  // This file is expected to be gone after the edited tqzn.dta has arrived, although the centre's
  // list does not mention it.
  test::writeFile(folder / "tqzh.dta", "index");
  serverList = "<L>" + entry("tqzn.dta", "40000,5") + entry("FDEB.TMP", "1") + entry("hol.dta", "2") + "</L>";
  // One name has a folder with a backslash, the other two levels with slashes. Both files must
  // land directly in the recording folder under the last part of the name, and no folder deep may
  // appear.
  serverZip = makeZip({{std::string(kUid) + "\\tqzn.dta", "edited"}, {"deep/dir/hol.dta", "markers"}}, stored);
  TaskQueue queue(tasksFile, items(), [&] { return now; });
  HolterConsultation c(settings(), queue, ui);
  c.setCurrentFolder(folder);
  ASSERT_TRUE(c.LoadEditedResults()) << (ui.errors.empty() ? "" : ui.errors[0]);
  EXPECT_EQ(asked, (std::vector<std::string>{std::string("512/Measurements/") + kUid,
                                             std::string("512/Measurements/") + kUid + "|tqzn.dta,hol.dta"}));
  EXPECT_EQ(test::readFile(folder / "tqzn.dta"), "edited");
  EXPECT_EQ(test::readFile(folder / "hol.dta"), "markers");
  EXPECT_NEAR(static_cast<double>(mtimeOf(folder / "hol.dta")), static_cast<double>(stored), 2);
  EXPECT_FALSE(fs::exists(folder / "deep"));
  EXPECT_FALSE(fs::exists(folder / "tqzh.dta"));
  EXPECT_EQ(ui.viewer, (std::vector<fs::path>{folderText()}));
  EXPECT_NE(cp::cp1251ToUtf8(test::readFile(folder / "data.xml")).find("<CitoComment>важно</CitoComment>"),
            std::string::npos);
  EXPECT_EQ(ui.bar.modes, (std::vector<int>{0, 2, 5}));
}

TEST_F(Results, OnlyDebugFilesRequestNothingYetTheViewerStarts) {
  serverList = "<L>" + entry("FDEB.TMP", "1") + entry("fdeb2.tmp", "1") + "</L>";
  TaskQueue queue(tasksFile, items(), [&] { return now; });
  HolterConsultation c(settings(), queue, ui);
  c.setCurrentFolder(folder);
  EXPECT_TRUE(c.LoadEditedResults());
  EXPECT_EQ(asked.size(), 1u);  // the list alone
  EXPECT_EQ(ui.viewer.size(), 1u);
  EXPECT_TRUE(fs::exists(folder / "data.xml"));  // registered again all the same
}

TEST_F(Results, UnsafeNamesRefuseTheWholePackage) {
  serverList = "<L>" + entry("a", "1") + "</L>";
  // Names are judged by what is left after the last separator of either kind, so a leading folder
  // does not hide the two dots. A colon is refused as well.
  for (const char* bad : {"x/..", "..", "d\\..", "a:b"}) {
    SCOPED_TRACE(bad);
    serverZip = makeZip({{"good.dat", "g"}, {bad, "evil"}}, stored);
    TaskQueue queue(tasksFile, items(), [&] { return now; });
    ui = ScriptedUi();
    HolterConsultation c(settings(), queue, ui);
    c.setCurrentFolder(folder);
    EXPECT_FALSE(c.LoadEditedResults());
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].rfind("Ошибка соединения с сервером: ", 0), 0u) << ui.errors[0];
    // good.dat stands first in the archive and is harmless by itself, yet it must not remain
    // either: one bad name spoils the whole package.
    EXPECT_FALSE(fs::exists(folder / "good.dat"));
    EXPECT_TRUE(ui.viewer.empty());
  }
}

TEST_F(Results, TheProtocolIsFetchedAloneAndTheEarlierOneKept) {
  struct Case {
    const char* what;
    std::string list;
    bool earlier;
    bool serverFails;
    std::string report;  // what Report.rtf holds afterwards, "" none
    bool opened;
    bool old;  // Report.rtf.old stays
  };
  // With a new protocol the earlier one is kept as Report.rtf.old. In the second case
  // OldReport.rtf is not taken for the protocol, since the whole name must match, and the earlier
  // file is opened. If the centre fails, the earlier file stays in place but is not opened.
  const Case cases[] = {
      {"a new protocol", "<L><A><Name>REPORT.RTF</Name><ChangeTimeStamp>1</ChangeTimeStamp></A></L>", true, false,
       "new", true, true},
      {"none at the centre, an earlier one", "<L><A><Name>OldReport.rtf</Name><ChangeTimeStamp>1</ChangeTimeStamp>"
                                             "</A></L>",
       true, false, "earlier", true, false},
      {"none at all", "", false, false, "", false, false},
      {"the centre fails", "", true, true, "earlier", false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The received file keeps the centre's spelling REPORT.RTF, which is a separate file where
    // case matters, so both spellings are removed before each case.
    for (const char* f : {"Report.rtf", "Report.rtf.old", "REPORT.RTF"}) fs::remove(folder / f);
    if (k.earlier) test::writeFile(folder / "Report.rtf", "earlier");
    serverList = k.list;
    serverZip = makeZip({{"REPORT.RTF", "new"}}, stored);
    asked.clear();
    if (k.serverFails) centre.afterName = -3;
    ui = ScriptedUi();
    TaskQueue queue(tasksFile, items(), [&] { return now; });
    HolterConsultation c(settings(), queue, ui);
    c.setCurrentFolder(folder);
    // Having no protocol at all still counts as success and only shows a short message. The result
    // is false just when the centre fails.
    EXPECT_EQ(c.ViewReport(), !k.serverFails);
    centre.afterName = 0;
    // Looks the file up without regard to case, because the new protocol lies there as REPORT.RTF
    // and the earlier one as Report.rtf.
    const auto report = paths::findNoCase(folder, "Report.rtf");
    EXPECT_EQ(report ? test::readFile(*report) : std::string(), k.report);
    EXPECT_EQ(ui.opened.size(), k.opened ? 1u : 0u);
    EXPECT_EQ(fs::exists(folder / "Report.rtf.old"), k.old);
    if (!k.opened && !k.serverFails) { EXPECT_EQ(ui.timed, (std::vector<std::string>{"! Файл протокола не существует."})); }
    if (k.serverFails) { EXPECT_EQ(ui.errors, (std::vector<std::string>{"Ошибка соединения с сервером: ошибка выполнения, ErrorCode: -3"})); }
    if (std::string(k.what) == "a new protocol") {
      EXPECT_EQ(asked.back(), std::string("512/Measurements/") + kUid + "|REPORT.RTF");
    }
    if (std::string(k.what).find("none at the centre") == 0) { EXPECT_EQ(asked.size(), 1u); }  // no substring match
  }
}

TEST_F(Results, AFolderWithoutUidAsksTheCentreNothing) {
  fs::remove(folder / "uid.dta");
  TaskQueue queue(tasksFile, items(), [&] { return now; });
  HolterConsultation c(settings(), queue, ui);
  c.setCurrentFolder(folder);
  EXPECT_FALSE(c.LoadEditedResults());
  // Unlike sending, which registers the patient before it needs the uid, receiving needs it first
  // and does not even connect without it.
  EXPECT_EQ(centre.deviceConnections(), 0);
  EXPECT_TRUE(requests.empty());
}

}  // namespace
}  // namespace talvesk::holter
