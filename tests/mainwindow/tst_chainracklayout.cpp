// The chain racks' arithmetic: rack positions by kind group with their gaps, strips per
// row, the bank count and bank-relative numbers, and the mixer strips' walk.
#include "mainwindow/chainracklayout.h"

#include "testmain.h"

using Kind = FxChain::Kind;
using Kinds = std::vector<Kind>;
using Ints = std::vector<int>;

// Table-driven checks of free functions that turn counts, kinds and widths into positions and
// numbers. Qt Test pairs each test with the _data function of the same name and runs it once per
// row, so a new case needs only a new row. No window or chain is created and nothing is shared
// between rows.
class TestChainRackLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Positions come back in the order of the input vector, with one free place between groups. In
    // the mixed row the input bus takes 0, then after a gap the track, the chain to another chain
    // and the metronome take 2, 3 and 4, the output bus takes 6 and the master 8.
    void rackPositionsFollowTheKindGroups_data()
    {
        QTest::addColumn<Kinds>("kinds");
        QTest::addColumn<Ints>("positions");
        QTest::addColumn<int>("used");
        const Kind in = Kind::inputBus, track = Kind::standardChain, out = Kind::outputBus, master = Kind::masterBus;
        QTest::newRow("none") << Kinds{} << Ints{} << 0;
        QTest::newRow("tracks only") << Kinds{track, track} << Ints{0, 1} << 2;
        // Inputs take 0 and 1, place 2 stays free, tracks take 3 to 5, place 6 stays free and the
        // master gets 7, so 8 places are used.
        QTest::newRow("2 in, 3 tracks, 1 master")
            << Kinds{in, in, track, track, track, master} << Ints{0, 1, 3, 4, 5, 7} << 8;
        // Rack order inside a group, whatever the vector mixes.
        QTest::newRow("mixed order") << Kinds{master, track, in, out, Kind::outputToOtherChain, Kind::metronomeChain}
                                     << Ints{8, 2, 0, 6, 3, 4} << 9;
        // An empty group leaves no gap: the track starts at 0, not behind a free place for missing
        // inputs.
        QTest::newRow("no input buses") << Kinds{track, out} << Ints{0, 2} << 3;
        // With the groups between them empty, the two buses are still only one gap apart.
        QTest::newRow("buses only") << Kinds{in, master} << Ints{0, 2} << 3;
    }

    void rackPositionsFollowTheKindGroups()
    {
        QFETCH(Kinds, kinds);
        QFETCH(Ints, positions);
        QFETCH(int, used);
        const RackPositions result = assignRackPositions(kinds);
        QCOMPARE(result.positions, positions);
        // The used count includes the gaps: it is the highest position plus one, or 0 without
        // chains.
        QCOMPARE(result.used, used);
    }

    void stripsPerRowRoundsUp_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("perRow");
        QTest::newRow("12 over 2") << 12 << 2 << 6;
        // 13 over 2 is 6.5; rounding down would leave the thirteenth strip without a place.
        QTest::newRow("13 over 2") << 13 << 2 << 7;
        QTest::newRow("1 over 3") << 1 << 3 << 1;
        // Taking 0 rows as 1 avoids a division by zero.
        QTest::newRow("rows 0 counts as 1") << 5 << 0 << 5;
    }

    void stripsPerRowRoundsUp()
    {
        QFETCH(int, count);
        QFETCH(int, rows);
        QFETCH(int, perRow);
        QCOMPARE(stripsPerRow(count, rows), perRow);
    }

    void banksCoverChainsAndSections_data()
    {
        QTest::addColumn<int>("chains");
        QTest::addColumn<int>("sections");
        QTest::addColumn<int>("perBank");
        QTest::addColumn<int>("maxBanks");
        QTest::addColumn<int>("banks");
        // 30 chains at 8 per bank would need 4 banks, but the maximum cuts this to 3.
        QTest::newRow("30 chains, 8 per bank, at most 3") << 30 << 0 << 8 << 3 << 3;
        QTest::newRow("10 chains") << 10 << 0 << 8 << 3 << 2;
        // Three chains would fit in one bank; the 17 sections raise the need to 3.
        QTest::newRow("sections count too") << 3 << 17 << 8 << 5 << 3;
        QTest::newRow("nothing") << 0 << 0 << 8 << 3 << 0;
        // A bank size of 0 or less yields no banks, and is caught before it can serve as a
        // divisor.
        QTest::newRow("bank size 0 gives none") << 10 << 0 << 0 << 3 << 0;
        QTest::newRow("negative bank size") << 10 << 0 << -2 << 3 << 0;
    }

    void banksCoverChainsAndSections()
    {
        QFETCH(int, chains);
        QFETCH(int, sections);
        QFETCH(int, perBank);
        QFETCH(int, maxBanks);
        QFETCH(int, banks);
        QCOMPARE(trackBanksNeeded(chains, sections, perBank, maxBanks), banks);
    }

    // The number is index - bank * 8 + 1 if that lies in 1 to 8, otherwise -1. Index 8 gives 1 in
    // bank argument 1, but 9 and so -1 in bank argument 0. The row names count banks from 1, the
    // argument from 0.
    void chainNumbersAreBankRelative_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("bank");
        QTest::addColumn<int>("number");
        QTest::newRow("index 8 in bank 2") << 8 << 1 << 1;
        QTest::newRow("index 8 in bank 1") << 8 << 0 << -1;
        QTest::newRow("index 7 in bank 1") << 7 << 0 << 8;
        QTest::newRow("index 0 in bank 2") << 0 << 1 << -1;
    }

    void chainNumbersAreBankRelative()
    {
        QFETCH(int, index);
        QFETCH(int, bank);
        QFETCH(int, number);
        QCOMPARE(bankRelativeChainNumber(index, 8, bank), number);
    }

    void mixerStripsLeaveGroupGaps_data()
    {
        QTest::addColumn<Ints>("positions");
        QTest::addColumn<Ints>("widths");
        QTest::addColumn<Ints>("offsets");
        // Positions 2 and 6 are free and each adds 50, so the strip at 3 starts at 150 and the one
        // at 7 at 350.
        QTest::newRow("gaps one strip wide")
            << Ints{0, 1, 3, 4, 5, 7} << Ints{50, 50, 50, 50, 50, 50} << Ints{0, 50, 150, 200, 250, 350};
        QTest::newRow("an open plug-in list widens its strip") << Ints{0, 1} << Ints{130, 50} << Ints{0, 130};
        // Repeated and far positions, which a walk counting placed strips would never end.
        QTest::newRow("a position twice") << Ints{0, 0, 2} << Ints{50, 50, 50} << Ints{0, 50, 150};
        // The first strip takes 50 and the 999 free positions from 1 to 999 take 50 each.
        QTest::newRow("a far position") << Ints{0, 1000} << Ints{50, 50} << Ints{0, 50 + 999 * 50};
        // A strip at -1 is not placed: its offset is -1 and its width moves nothing, so the next
        // one starts at 0.
        QTest::newRow("no position") << Ints{-1, 0} << Ints{50, 50} << Ints{-1, 0};
    }

    void mixerStripsLeaveGroupGaps()
    {
        QFETCH(Ints, positions);
        QFETCH(Ints, widths);
        QFETCH(Ints, offsets);
        // The 50 is the width of a free position; placed strips use their own widths.
        QCOMPARE(mixerStripOffsets(positions, widths, 50), offsets);
    }
};

CADENZIO_TEST_MAIN(TestChainRackLayout)
#include "tst_chainracklayout.moc"
