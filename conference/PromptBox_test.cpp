// The box the program answers in the user's place: a system box is answered
// through the object that shows it, even when another box of the same title
// shows over it; a box a test's handler answers has no window to answer.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "classlib/window/MessageBox.h"
#include "conference/PromptBox.h"

namespace {

// What the boxes' modal loops run, one step a timer tick.
std::vector<std::function<void()>> g_steps;
size_t g_next = 0;

void CALLBACK RunStep(HWND, UINT, UINT_PTR id, DWORD)
{
    if (g_next >= g_steps.size()) {
        KillTimer(nullptr, id);
        return;
    }
    std::function<void()> step = g_steps[g_next++];
    step();
}

class PromptBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_steps.clear();
        g_next = 0;
        m_previous = SetMessageBoxHandler(nullptr);
    }
    void TearDown() override
    {
        if (m_timer != 0)
            KillTimer(nullptr, m_timer);
        SetMessageBoxHandler(m_previous);
    }
    void RunSteps() { m_timer = SetTimer(nullptr, 0, 300, &RunStep); }

    UINT_PTR m_timer = 0;
    MessageBoxHandler m_previous = nullptr;
};

TEST_F(PromptBoxTest, AnswersItsOwnBoxEvenUnderAnotherOfTheSameTitle)
{
    CPromptBox outer, inner;
    int innerAnswer = -1;
    bool innerAnswered = false, outerAnswered = false;
    g_steps = {
        // The outer box shows; over it a second box of the same title.
        [&] {
            g_steps.push_back([&] { innerAnswered = inner.Answer(IDOK); });
            innerAnswer = inner.Show(nullptr, L"inner", L"same title", MB_OKCANCEL);
            // The inner box is gone; its object no longer answers.
            EXPECT_FALSE(inner.Answer(IDOK));
        },
        [&] { outerAnswered = outer.Answer(IDNO); },
    };
    RunSteps();
    EXPECT_FALSE(outer.Answer(IDYES)) << "no box before it shows";
    const int answer = outer.Show(nullptr, L"outer", L"same title", MB_YESNO);
    EXPECT_TRUE(innerAnswered);
    EXPECT_EQ(IDOK, innerAnswer) << "the inner box took the inner answer";
    EXPECT_TRUE(outerAnswered);
    EXPECT_EQ(IDNO, answer) << "the outer box stayed until its own answer";
    EXPECT_FALSE(outer.Answer(IDYES)) << "no box once it returned";
}

// A handler that makes a window of its own while it answers, and looks
// whether the box being shown would answer.
CPromptBox* g_box = nullptr;
bool g_answeredInHandler = true;
int AnswerYesBesideAWindow(HWND, const wchar_t*, const wchar_t*, UINT)
{
    HWND other = CreateWindowExW(0, L"STATIC", L"title", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    EXPECT_NE(nullptr, other);
    g_answeredInHandler = g_box->Answer(IDNO);
    DestroyWindow(other);
    return IDYES;
}

TEST_F(PromptBoxTest, ABoxAnsweredByATestsHandlerHasNoWindowToAnswer)
{
    SetMessageBoxHandler(&AnswerYesBesideAWindow);
    CPromptBox box;
    g_box = &box;
    EXPECT_EQ(IDYES, box.Show(nullptr, L"text", L"title", MB_YESNO));
    EXPECT_FALSE(g_answeredInHandler) << "a window that is no box is not taken for it";
    EXPECT_FALSE(box.Answer(IDNO));
    g_box = nullptr;
}

}  // namespace
