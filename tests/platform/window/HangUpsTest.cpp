#include "platform/window/HangUps.h"

#include <gtest/gtest.h>

#include <csignal>

// A hang-up is noted for the program to take, once; a process started to ignore hang-ups keeps
// ignoring them.
TEST(HangUps, AreNotedOnceUnlessIgnored)
{
    struct sigaction before { };
    ASSERT_EQ(::sigaction(SIGHUP, nullptr, &before), 0);
    ::signal(SIGHUP, SIG_IGN);
    plat::NoteHangUps();
    struct sigaction now { };
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);

    ::signal(SIGHUP, SIG_DFL);
    plat::NoteHangUps();
    EXPECT_FALSE(plat::TakeHangUp());
    ::raise(SIGHUP);
    EXPECT_TRUE(plat::TakeHangUp());
    EXPECT_FALSE(plat::TakeHangUp());
    ::sigaction(SIGHUP, &before, nullptr);
}
