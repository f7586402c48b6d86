/*
 * Shows the stored leader-board settings as a fixed grid and writes each edit straight back. The
 * constructor builds a row for every possible board once; LoadControls and OnChangeCount then fill
 * or blank the rows through ShowBoards and EnableBoard. No copy of the settings is held: each
 * method makes a short-lived LeaderBoardSettings on the current profile. Since filling the
 * controls could look like editing them, signals that fire on changes made by code are blocked
 * meanwhile.
 */
#include "aerotally/ui/live/LLBForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/QtText.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace {

// Columns of the board grid: the row label, the name, then the items.
constexpr int kNameColumn = 1;
// Item n sits in column n + 2, so the last one, item 20, is in column 22.
constexpr int kFirstItemColumn = 2;
// The last three items choose how results are shown.
constexpr int kFirstResultItem = 18;

QLabel* Caption(std::string_view text)
{
    return new QLabel(ToQString(text));
}

}  // namespace

CLLBForm::CLLBForm(QWidget* parent) : CBasicForm(parent), m_count(new QSpinBox)
{
    setObjectName("CLLBForm");
    auto* layout = new QVBoxLayout(this);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(Caption("Leader Boards"));
    m_count->setObjectName("Leader Boards");
    m_count->setRange(LeaderBoardSettings::kMinBoards, LeaderBoardSettings::kMaxBoards);
    countRow->addWidget(m_count);
    countRow->addStretch(1);
    layout->addLayout(countRow);

    auto* grid = new QGridLayout;
    const auto& labels = LeaderBoardSettings::ItemLabels();
    // Starts at column 2 + 18 = 20 and spans 21 - 18 = 3 columns, above "Short", "Full" and
    // "Abbr".
    grid->addWidget(Caption("Results"), 0, kFirstItemColumn + kFirstResultItem, 1,
                    LeaderBoardSettings::kItems - kFirstResultItem, Qt::AlignHCenter);
    grid->addWidget(Caption("LLB Name"), 1, kNameColumn);
    for (int item = 0; item < LeaderBoardSettings::kItems; ++item)
        grid->addWidget(Caption(labels[static_cast<size_t>(item)]), 1, kFirstItemColumn + item, Qt::AlignHCenter);
    for (int board = 0; board < LeaderBoardSettings::kMaxBoards; ++board) {
        const int line = board + 2;
        const std::string rowLabel = text::Format("%d.", board + 1);
        grid->addWidget(Caption(rowLabel), line, 0);
        Row& row = m_rows[static_cast<size_t>(board)];
        row.name = new CCtrlEdit;
        // The row label makes the object names unique: board 2 has "3.LLB Name".
        row.name->setObjectName(QString::fromStdString(rowLabel + "LLB Name"));
        grid->addWidget(row.name, line, kNameColumn);
        connect(row.name, &QPlainTextEdit::textChanged, this, [this, board] { OnChangeName(board); });
        for (int item = 0; item < LeaderBoardSettings::kItems; ++item) {
            auto* box = new QCheckBox;
            box->setObjectName(QString::fromStdString(rowLabel + std::string(labels[static_cast<size_t>(item)])));
            grid->addWidget(box, line, kFirstItemColumn + item, Qt::AlignHCenter);
            // The clicked signal isn't sent by setChecked, so EnableBoard can set the boxes
            // without blocking them.
            connect(box, &QCheckBox::clicked, this,
                    [this, board, item](bool checked) { OnClickItem(board, item, checked); });
            row.items[static_cast<size_t>(item)] = box;
        }
    }
    layout->addLayout(grid);
    layout->addStretch(1);
    // Connected last: setRange above lifts the spin box from 0 to the minimum, and a connection
    // made earlier would have stored that as the count.
    connect(m_count, &QSpinBox::valueChanged, this, [this](int count) { OnChangeCount(count); });
}

void CLLBForm::OnInitialUpdate()
{
    CBasicForm::OnInitialUpdate();
    SetDocTitle("Live Leader Boards");
}

void CLLBForm::LoadControls()
{
    // On first use Count stores the default boards, so it has to run before the rows read their
    // names and items.
    const int count = LeaderBoardSettings(CurrentProfile()).Count();
    {
        const QSignalBlocker blocker(m_count);
        m_count->setValue(count);
    }
    // Called directly because the blocked signal doesn't reach OnChangeCount.
    ShowBoards(count);
}

void CLLBForm::ShowBoards(int count)
{
    // Visits all the rows, so those beyond a lowered count are blanked too.
    for (int board = 0; board < LeaderBoardSettings::kMaxBoards; ++board)
        EnableBoard(board, board < count);
}

void CLLBForm::EnableBoard(int board, bool on)
{
    const LeaderBoardSettings settings(CurrentProfile());
    Row& row = m_rows[static_cast<size_t>(board)];
    {
        // Filling the rows must not store what they show.
        const QSignalBlocker blocker(row.name);
        // A row out of use shows an empty name while the stored one stays, since the blocker keeps
        // OnChangeName from running.
        row.name->SetText(on ? settings.Name(board) : std::string());
    }
    row.name->setEnabled(on);
    for (int item = 0; item < LeaderBoardSettings::kItems; ++item) {
        QCheckBox* box = row.items[static_cast<size_t>(item)];
        box->setChecked(on && settings.HasItem(board, item));
        box->setEnabled(on);
    }
}

void CLLBForm::OnChangeCount(int count)
{
    // Raising the count from 3 to 5 brings back whatever was stored earlier for boards 3 and 4.
    LeaderBoardSettings(CurrentProfile()).SetCount(count);
    ShowBoards(count);
}

void CLLBForm::OnChangeName(int board)
{
    const std::string text = m_rows[static_cast<size_t>(board)].name->GetText();
    // Only the first line is kept: "North\r\nSouth" is stored as "North". Without a line break,
    // find gives npos and substr takes the whole text.
    LeaderBoardSettings(CurrentProfile()).SetName(board, text.substr(0, text.find("\r\n")));
}

void CLLBForm::OnClickItem(int board, int item, bool checked)
{
    LeaderBoardSettings(CurrentProfile()).SetItem(board, item, checked);
}
