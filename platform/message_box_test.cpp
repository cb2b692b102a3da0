/*
 * Tests how box types map to helper flags, then runs MessageBox against a shell-script helper
 * found through PATH.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/test_support.h"

namespace zv {
namespace {

TEST(MessageBox, ArgumentsNameTheButtonsAndTheIcon) {
  using V = std::vector<std::string>;
  // Every box has these six arguments, so index 5 is always the button set and index 7 the icon.
  EXPECT_EQ(MessageBoxArguments("T", "C", MB_OK), (V{"--text", "T", "--caption", "C", "--buttons", "ok"}));
  EXPECT_EQ(MessageBoxArguments("a\nb", "", MB_YESNOCANCEL | MB_ICONQUESTION),
            (V{"--text", "a\nb", "--caption", "", "--buttons", "yesnocancel", "--icon", "question"}));
  struct Case {
    unsigned type;
    const char* buttons;
    const char* icon;
  };
  for (const Case& c : {Case{MB_OKCANCEL | MB_ICONWARNING, "okcancel", "warning"},
                        Case{MB_YESNO | MB_ICONERROR, "yesno", "error"},
                        Case{MB_RETRYCANCEL | MB_ICONINFORMATION, "retrycancel", "info"},
                        Case{MB_ABORTRETRYIGNORE, "abortretryignore", nullptr}}) {
    V args = MessageBoxArguments("t", "c", c.type);
    ASSERT_GE(args.size(), 6u);
    EXPECT_EQ(args[5], c.buttons);
    if (c.icon) {
      ASSERT_EQ(args.size(), 8u);
      EXPECT_EQ(args[7], c.icon);
    } else {
      EXPECT_EQ(args.size(), 6u);
    }
  }
  // 0x6 is the first button set with no name, so no arguments are built.
  EXPECT_TRUE(MessageBoxArguments("t", "c", 0x6).empty());
}

// A stand-in helper on PATH records its arguments and exits with a chosen
// code; the answer is that code when it is a button id, else 0.
TEST(MessageBox, RunsTheHelperAndAnswersWithItsExitCode) {
  testing::TempDir dir;
  const std::string script = dir / "zv-msgbox";
  // The script writes each argument followed by | to ARGS_FILE and exits with ANSWER.
  testing::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > \"$ARGS_FILE\"\nexit $ANSWER\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // Putting the temporary folder first on PATH makes the script the helper, unless a zv-msgbox
  // sits beside the test executable, which HelperPath prefers.
  testing::ScopedEnv path("PATH", dir.path() + ":" + std::getenv("PATH"));
  testing::ScopedEnv args_file("ARGS_FILE", dir / "args");
  struct Case {
    const char* exit_code;
    int answer;
  };
  for (const Case& c : {Case{"1", IDOK}, Case{"7", IDNO}, Case{"0", 0}, Case{"8", 0}, Case{"255", 0}}) {
    testing::ScopedEnv answer("ANSWER", c.exit_code);
    EXPECT_EQ(MessageBox("line 1\nline 2", "标题", MB_YESNO | MB_ICONWARNING), c.answer) << c.exit_code;
  }
  // The script overwrites the file on every run, so it holds the arguments of the last case. The
  // newline and non-ASCII text must arrive unchanged.
  EXPECT_EQ(testing::ReadFile(dir / "args"),
            "--text|line 1\nline 2|--caption|标题|--buttons|yesno|--icon|warning|");

  // PATH now names a folder that does not exist, so no helper can be found.
  testing::ScopedEnv nowhere("PATH", dir / "empty");
  EXPECT_EQ(MessageBox("t", "c", MB_OK), 0) << "no helper";
}

}  // namespace
}  // namespace zv
