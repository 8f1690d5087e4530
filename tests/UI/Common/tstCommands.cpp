/*
 * Checks how commands are switched on and off and how timers keep time. A rule is a function of
 * the window state; the registry keeps one action per command name and applies the rules when
 * Update is given a state. Timers come from a clock, either a manual one that moves only by
 * Advance or one on Qt's timers, and both treat an interval of 0 as off.
 */
#include "unQsClock.h"
#include "unQsCommands.h"

#include <QAction>

#include <gtest/gtest.h>

#include <limits>

TEST(EnableRules, AsATableOfWindowStates)
{
    TQsWindowState none;
    TQsWindowState childOnly;   // a child window that is no project window
    childOnly.ChildCount = 1;
    childOnly.HasActiveChild = true;
    TQsWindowState project = childOnly;
    project.ActiveIsProject = true;
    TQsWindowState audit = project;
    audit.AuditMode = true;
    // A pending audit start still allows entering the audit but bars a reset, the one place where
    // this state differs from project.
    TQsWindowState pending = project;
    pending.AuditInitPending = true;
    TQsWindowState quota = project;
    quota.QuotaRowSelected = true;
    TQsWindowState expr = project;
    expr.ExprCellCurrent = true;
    TQsWindowState paste = project;
    paste.CanPaste = true;
    // ActiveIsProject stays true in this copy, so the zeros expected for it show that the project
    // rules need HasActiveChild too.
    TQsWindowState noActive = project;   // windows, but none is current
    noActive.HasActiveChild = false;

    const struct
    {
        const char *Name;
        TQsEnableRule Rule;
        std::vector<bool> Expected;   // none, childOnly, project, audit, pending, quota, expr, paste, noActive
    } rows[] = {
        {"always", QsRules::Always, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"active child", QsRules::HasActiveChild, {0, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"active project", QsRules::HasActiveProject, {0, 0, 1, 1, 1, 1, 1, 1, 0}},
        {"enter audit", QsRules::CanEnterAudit, {0, 0, 1, 0, 1, 1, 1, 1, 0}},
        {"exit audit", QsRules::CanExitAudit, {0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"reset audit", QsRules::CanResetAudit, {0, 0, 1, 1, 0, 1, 1, 1, 0}},
        {"locate quota", QsRules::CanLocateQuota, {0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"insert note", QsRules::CanInsertNote, {0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {"paste", QsRules::CanPaste, {0, 0, 0, 0, 0, 0, 0, 1, 0}},
    };
    // Expected is read by the index into this array, so both keep the same order, and a new state
    // needs a further value in every row.
    const TQsWindowState states[] = {none, childOnly, project, audit, pending, quota, expr, paste, noActive};
    for (const auto &row : rows)
        for (size_t i = 0; i < std::size(states); ++i)
            EXPECT_EQ(row.Rule(states[i]), row.Expected[i]) << row.Name << ", state " << i;
}

TEST(CommandRegistry, OneActionPerCommandWithItsRule)
{
    TQsCommandRegistry registry;
    QAction *save = registry.Add(QStringLiteral("AcSaveQsFile"), QStringLiteral("保存"), QsRules::HasActiveChild,
                                 QStringLiteral("save"), QKeySequence::Save);
    QAction *open = registry.Add(QStringLiteral("AcOpenQsFile"), QStringLiteral("打开(&O)"));
    // The second Add returns the first action and ignores the new caption: the status tip checked
    // below is still 保存.
    EXPECT_EQ(registry.Add(QStringLiteral("AcSaveQsFile"), QStringLiteral("别的")), save) << "one action per name";
    EXPECT_EQ(registry.Find(QStringLiteral("AcSaveQsFile")), save);
    EXPECT_EQ(registry.Find(QStringLiteral("nothing")), nullptr);
    EXPECT_EQ(registry.Actions(), (QList<QAction *>{save, open}));
    EXPECT_EQ(save->objectName(), QStringLiteral("AcSaveQsFile"));
    EXPECT_EQ(save->statusTip(), QStringLiteral("保存")) << "the caption is the hint";
    EXPECT_EQ(open->statusTip(), QStringLiteral("打开(O)")) << "without the mnemonic mark";
    EXPECT_FALSE(save->icon().isNull());
    EXPECT_EQ(save->shortcut(), QKeySequence(QKeySequence::Save));

    registry.Update(TQsWindowState());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(open->isEnabled());
    TQsWindowState state;
    state.ChildCount = 1;
    state.HasActiveChild = true;
    registry.Update(state);
    EXPECT_TRUE(save->isEnabled());
    // The state is the same as before, a child window that is no project, so only the new rule can
    // turn the action off.
    registry.SetRule(QStringLiteral("AcSaveQsFile"), QsRules::HasActiveProject);
    registry.Update(state);
    EXPECT_FALSE(save->isEnabled());
}

TEST(Clocks, MinutesBecomeMillisecondsWithoutOverflow)
{
    // Negative minutes give 0. 35792 minutes are 2147520000 ms, just above the 32-bit limit of
    // 2147483647. Very long times are capped at 100 years of 366 days, which is 52704000 minutes,
    // far below the largest int.
    const struct
    {
        qint64 Minutes;
        qint64 Ms;
    } rows[] = {
        {0, 0},
        {-5, 0},
        {1, 60000},
        {10, 600000},
        {35792, 2147520000LL},   // past what 32 bits hold
        {std::numeric_limits<int>::max(), 100LL * 366 * 24 * 60 * 60000},
    };
    for (const auto &row : rows)
        EXPECT_EQ(MinutesToMs(row.Minutes), row.Ms) << row.Minutes;
}

TEST(Clocks, TheManualClockFiresWhatIsDueInOrder)
{
    // Declared before the timers, and so destroyed after them; the callbacks also refer to it.
    TManualClock clock;
    QStringList ticks;
    auto a = clock.CreateTimer([&] { ticks.append(QStringLiteral("a%1").arg(clock.Now())); });
    auto b = clock.CreateTimer([&] { ticks.append(QStringLiteral("b%1").arg(clock.Now())); });
    auto off = clock.CreateTimer([&] { ticks.append(QStringLiteral("zero")); });
    a->SetInterval(300);
    a->Start();
    b->SetInterval(500);
    b->Start();
    off->SetInterval(0);
    off->Start();
    EXPECT_TRUE(a->IsActive());
    EXPECT_FALSE(off->IsActive()) << "an interval of 0 is off";
    // During one Advance, Now reads the due time of the timer being fired and not the end of the
    // step. The timers therefore interleave: a at 300, 600 and 900, b at 500 and 1000.
    clock.Advance(1000);
    EXPECT_EQ(ticks, (QStringList{"a300", "b500", "a600", "a900", "b1000"}));

    // A stopped or freed timer fires no more.
    ticks.clear();
    b->Stop();
    clock.Advance(300);
    EXPECT_EQ(ticks, QStringList{"a1200"});
    a.reset();
    clock.Advance(1000);
    EXPECT_EQ(ticks, QStringList{"a1200"});
}

TEST(Clocks, QtTimersStayOffWithoutAnInterval)
{
    TQtClock clock;
    int ticks = 0;
    auto timer = clock.CreateTimer([&] { ++ticks; });
    // Start without an interval is remembered: setting one later makes the timer active with no
    // second Start. 50000 minutes exceed a 32-bit millisecond count, yet Interval returns them in
    // full.
    timer->Start();
    EXPECT_FALSE(timer->IsActive());
    timer->SetInterval(MinutesToMs(50000));
    EXPECT_TRUE(timer->IsActive());
    EXPECT_EQ(timer->Interval(), 3000000000LL);
    timer->SetInterval(0);
    EXPECT_FALSE(timer->IsActive());
    EXPECT_EQ(ticks, 0);
}
