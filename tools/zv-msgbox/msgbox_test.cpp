/*
 * Checks the zv-msgbox pieces without a window: argument parsing, button names, and the headless
 * answer with its one-line log. It then runs the built program itself in auto mode, both directly
 * and through MessageBox with the program put on PATH. The answer is steered through ZORVAN_MSGBOX
 * and the log through ZORVAN_MSGBOX_LOG. Each test reads the log file back to see which boxes were
 * recorded and how their text was written.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/test_support.h"
#include "tools/zv-msgbox/msgbox_request.h"

namespace zv {
namespace {

// ParseMsgBoxArgs reads from argv[1], so a program name is put in front; the vector is taken by
// value so the caller's list stays as it was.
bool Parse(std::vector<const char*> args, MsgBoxRequest* r, std::string* error) {
  args.insert(args.begin(), "zv-msgbox");
  return ParseMsgBoxArgs(static_cast<int>(args.size()), args.data(), r, error);
}

TEST(ZvMsgBox, CommandLine) {
  MsgBoxRequest r;
  std::string error;
  // The value after --text is "--caption", taken as text rather than as an option, and the caption
  // that follows is given an empty value.
  ASSERT_TRUE(Parse({"--text", "--caption", "--caption", "", "--buttons", "yesno", "--icon", "question"}, &r, &error));
  EXPECT_EQ(r.text, "--caption") << "a value is taken as it stands";
  EXPECT_EQ(r.caption, "");
  EXPECT_EQ(r.buttons, "yesno");
  EXPECT_EQ(r.icon, "question");
  // The cases are a missing value, an unknown button set, an unknown icon and an unknown option;
  // each must fail and set an error.
  for (auto bad : std::vector<std::vector<const char*>>{
           {"--text"}, {"--buttons", "maybe"}, {"--icon", "smile"}, {"--title", "x"}}) {
    MsgBoxRequest ignored;
    EXPECT_FALSE(Parse(bad, &ignored, &error)) << bad[0];
    EXPECT_FALSE(error.empty());
  }
}

TEST(ZvMsgBox, ButtonIds) {
  struct Case {
    const char* name;
    int id;
  };
  // Names match case-sensitively ("OK" gives 0), and numbers count only from 1 to 7, so "0", "8",
  // "12" and the empty string all give 0.
  for (const Case& c : {Case{"ok", 1}, Case{"cancel", 2}, Case{"abort", 3}, Case{"retry", 4}, Case{"ignore", 5},
                        Case{"yes", 6}, Case{"no", 7}, Case{"6", 6}, Case{"0", 0}, Case{"8", 0}, Case{"OK", 0},
                        Case{"", 0}, Case{"12", 0}}) {
    EXPECT_EQ(ButtonId(c.name), c.id) << c.name;
  }
}

TEST(ZvMsgBox, HeadlessAnswerIsLoggedAsOneLine) {
  testing::TempDir dir;
  const std::string log = dir / "boxes.log";
  // The text holds a line break, a tab and a carriage return, and the caption is non-ASCII, to
  // show that escaping keeps each box on one line.
  MsgBoxRequest r{"first\nsecond\tthird\r", "标题", "okcancel", "warning"};
  // A null mode and "window" both ask for a real window, so nothing is answered and nothing is
  // logged.
  EXPECT_EQ(AnswerHeadless(r, nullptr, log.c_str()), std::nullopt);
  EXPECT_EQ(AnswerHeadless(r, "window", log.c_str()), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(log)) << "a box with a window logs nothing";
  // Of the three auto answers below, only the first and third log, since the second has no log
  // path; "auto:whatever" still logs but answers 0, which gives the two identical lines expected.
  // The icon is not part of the line.
  EXPECT_EQ(AnswerHeadless(r, "auto:cancel", log.c_str()), 2);
  EXPECT_EQ(AnswerHeadless(r, "auto:3", nullptr), 3);
  EXPECT_EQ(AnswerHeadless(r, "auto:whatever", log.c_str()), 0);
  EXPECT_EQ(testing::ReadFile(log), "first\\nsecond\\tthird\\r\t标题\tokcancel\n"
                                        "first\\nsecond\\tthird\\r\t标题\tokcancel\n");
}

// The real program, in headless mode, run the way processes of the system
// run it: directly, and through MessageBox with the program on PATH.
TEST(ZvMsgBox, ProgramAnswersWithItsExitCode) {
  // The path of the built program comes from the environment, and the test cannot run without it.
  const char* program = std::getenv("ZV_MSGBOX_PROGRAM");
  ASSERT_NE(program, nullptr);
  testing::TempDir dir;
  const std::string log = dir / "boxes.log";
  testing::ScopedEnv mode("ZORVAN_MSGBOX", "auto:yes");
  testing::ScopedEnv log_env("ZORVAN_MSGBOX_LOG", log);

  // Gives -1 when the program cannot be started, does not exit within 30 seconds or leaves no exit
  // code, so these cases never equal a button id.
  auto run = [&](std::vector<std::string> args) {
    ProcessOptions o;
    o.argv = {program};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    auto p = Process::Start(o);
    EXPECT_TRUE(p);
    if (!p || p->Wait(std::chrono::seconds(30)) != WaitResult::kExited) return -1;
    return p->ExitCode().value_or(-1);
  };
  EXPECT_EQ(run({"--text", "Save?", "--caption", "Zorvan", "--buttons", "yesnocancel"}), IDYES);
  // The bad command line exits with 0 and logs nothing, which the final log check also confirms.
  EXPECT_EQ(run({"--text", "bad", "--buttons", "maybe"}), 0) << "a bad command line answers nothing";

  // The program's directory goes first on the PATH, with ':' as separator. The nested ScopedEnv
  // then switches the answer to "no" for the MessageBox call only.
  testing::ScopedEnv path("PATH", std::filesystem::path(program).parent_path().string() + ":" + std::getenv("PATH"));
  testing::ScopedEnv no("ZORVAN_MSGBOX", "auto:no");
  // The log line "two\nlines / info / yesno" shows that MessageBox handed its text, caption and
  // button set to the program.
  EXPECT_EQ(MessageBox("two\nlines", "info", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(testing::ReadFile(log), "Save?\tZorvan\tyesnocancel\ntwo\\nlines\tinfo\tyesno\n");
}

}  // namespace
}  // namespace zv
