// SPDX-License-Identifier: MIT
// TMMTimer and the message box used by a program's own static objects. In a
// static link this file's objects are built before the library's and
// destroyed after them: a handler installed by a static constructor must stay
// installed, and a report made while the library's objects are not there
// (from a static constructor or destructor) must still carry its text.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <scrollview/MessageBox.h>
#include <scrollview/TMMTimerUnit.h>

#include "ForkedChild.h"

using namespace scrollview;

namespace {

const char* const kEventText = "fails to create timer event";

// Defined before the static user, so built before it and destroyed after it.
std::vector<std::string> gReports;
// The write end of a pipe in a child that tests the destructor; -1 otherwise.
int gExitReportFd = -1;

// An interval of 0 is out of range: enabling the timer makes it report.
void ReportRefusedEvent() {
    TMMTimer timer(nullptr);
    timer.SetInterval(0);
    timer.SetEnabled(true);
}

struct TStaticUser {
    TStaticUser() {
        SetMessageBoxHandler([](const std::string& Text, const std::string&, unsigned) {
            gReports.push_back(Text);
            return IDOK;
        });
        ReportRefusedEvent();
    }
    ~TStaticUser() {
        if (gExitReportFd < 0) return;
        SetMessageBoxHandler([](const std::string& Text, const std::string&, unsigned) {
            const std::string line = Text + "\n";
            return write(gExitReportFd, line.data(), line.size()) == ssize_t(line.size()) ? IDOK : 0;
        });
        ReportRefusedEvent();
    }
} gStaticUser;

TEST(StaticOrderTest, AStaticConstructorsReportHasItsTextAndItsHandlerStays) {
    ASSERT_FALSE(gReports.empty());
    EXPECT_EQ(gReports.back(), kEventText);
    gReports.clear();
    ReportRefusedEvent();  // through the handler the static constructor installed
    EXPECT_EQ(gReports, std::vector<std::string>{kEventText});
}

TEST(StaticOrderTest, AStaticDestructorsReportHasItsText) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const TForkedChild child = ForkChild();
    if (child.Pid == 0) {
        close(fds[0]);
        gExitReportFd = fds[1];
        std::exit(0);  // runs the static destructors, this file's last
    }
    close(fds[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
    close(fds[0]);
    const TChildEnd end = AwaitChild(child);
    EXPECT_TRUE(EndedCleanly(end));
    // Every report the child made, one a line: each with its text, the
    // refused event's among them.
    std::vector<std::string> lines;
    for (size_t from = 0, end; (end = said.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(said.substr(from, end - from));
    EXPECT_TRUE(std::count(lines.begin(), lines.end(), kEventText) > 0) << said;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ""), 0) << "an empty report: " << said;
}

}  // namespace
