/*
 * Lets the operator pair each port row with a pilot and start an upload for it. Pilots are chosen
 * by hand, by a badge or by a connection report, and each of these ends in UpdateRowButtons, which
 * decides whether the row may upload. A click goes through OnUpload, which may first make a new
 * pilot, to StartPort; MakeRowJob packs the row's choices into a job. The scan edit is both input
 * and display: its own text changes drive the badge reading, so the order of text changes matters.
 */
#include "aerotally/ui/instruments/UploadForm.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cstdint>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/live/UploadJob.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/pilots/IgcIdPool.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/NewItem.h"
#include "aerotally/ui/forms/PickCombo.h"
#include "aerotally/ui/forms/QtText.h"
#include "aerotally/ui/instruments/PortCombos.h"
#include "platform/Text.h"

namespace {

constexpr int kNewPilotIndex = 0;
static_assert(CCommsForm::kLogColumns.size() == UploadJob::kLogColumns);

// The online key of a badge: the hexadecimal digits after its "U"s; 0 when there are none.
int BadgeKey(std::string_view badge)
{
    // A badge of nothing but "U"s gives npos, which min turns into the length, so the view becomes
    // empty and the key stays 0.
    badge.remove_prefix(std::min(badge.find_first_not_of('U'), badge.size()));
    std::uint32_t key = 0;
    // "U0000001F" gives 31. Eight digits fit 32 bits, but values from 80000000 up turn negative in
    // the cast, and ScanPilot then looks up no pilot.
    std::from_chars(badge.data(), badge.data() + badge.size(), key, 16);
    return static_cast<int>(key);
}

}  // namespace

CUploadForm::CUploadForm(const InstrumentFactory& factory, QWidget* parent)
    : CCommsForm(Direction::Upload, factory, parent), m_scan(new QLineEdit(this)), m_badgeShown(new QTimer(this)),
      m_igcIds(std::make_shared<IgcIdPool>())
{
    // Serial numbers that fit the registrations' column.
    const auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,9}"), this);
    for (int row = 0; row < kRows; ++row) {
        // A reference to the array's slot, so that the assignment below stores the new list in
        // m_pilots.
        QComboBox*& pilots = m_pilots[static_cast<std::size_t>(row)];
        pilots = new QComboBox(this);
        pilots->setObjectName(RowName("Pilot", row));
        QLineEdit*& serial = m_serials[static_cast<std::size_t>(row)];
        serial = new QLineEdit(this);
        serial->setObjectName(RowName("Serial", row));
        serial->setValidator(digits);
        serial->setMaximumWidth(serial->fontMetrics().horizontalAdvance("0000000000"));
        QPushButton& button = *Row(row).button;
        button.setText("Upload");
        // The base starts the row on a click; here a new pilot may have to be made first.
        disconnect(&button, &QPushButton::clicked, this, nullptr);
        // Must follow the disconnect, which removes every connection from this button's click to
        // the form.
        connect(&button, &QPushButton::clicked, this, [this, row] { OnUpload(row); });
        connect(pilots, &QComboBox::activated, this, [this, row] { UpdateRowButtons(row); });
        // Every change counts: a cleared edit must close the button again.
        connect(serial, &QLineEdit::textChanged, this, [this, row] { UpdateRowButtons(row); });
        pilots->setVisible(false);
        serial->setVisible(false);
        // A combo's popup is a window of its own, so the filter goes on that window to see it
        // hide.
        for (QComboBox* list : {Row(row).port, Row(row).type, pilots})
            list->view()->window()->installEventFilter(this);
        Row(row).status->installEventFilter(this);
    }
    LogList()->installEventFilter(this);
    m_scan->setObjectName("Scan");
    layout()->addWidget(m_scan);
    connect(m_scan, &QLineEdit::textChanged, this, &CUploadForm::OnScanChange);
    m_badgeShown->setSingleShot(true);
    m_badgeShown->setInterval(kBadgeShownMs);
    // Clearing runs OnScanChange with an empty text, which is neither a new badge nor a whole one
    // and so changes no row.
    connect(m_badgeShown, &QTimer::timeout, m_scan, &QLineEdit::clear);

    QStringList headings;
    for (const LogColumn& column : kLogColumns)
        headings << column.heading;
    LogList()->setHeaderLabels(headings);
    for (int column = 0; column < UploadJob::kLogColumns; ++column)
        LogList()->headerItem()->setTextAlignment(column, kLogColumns[static_cast<std::size_t>(column)].alignment);
}

CUploadForm::~CUploadForm() = default;

void CUploadForm::ShowRecord(int key, int /*extra*/)
{
    // LoadControls reads the log with this key and MakeRowJob passes it on, so it has to be set
    // before either runs.
    m_eventKey = key;
    RowTable()->SetKeys(key, 0);
}

void CUploadForm::LoadControls()
{
    if (Database* database = GetDatabase()) {
        std::array<PickList, kRows> lists;
        CDBPilot(database).FillPortCombos(lists);
        for (int row = 0; row < kRows; ++row)
            ShowPickList(PilotList(row), lists[static_cast<std::size_t>(row)]);
    }
    SetRowsReady();
    LogList()->clear();
    if (CAerotallyDoc* doc = GetApp().GetDocument()) {
        const LogFile::Rows log = doc->ReadLog(m_eventKey, 0, UploadJob::kLogName);
        // Each row goes in on top: the oldest first.
        for (auto entry = log.rows.rbegin(); entry != log.rows.rend(); ++entry)
            AddLogRow(*entry);
    }
    // Done after the log's rows are in, so that their texts count for the widths.
    LogList()->header()->resizeSections(QHeaderView::ResizeToContents);
    for (int row = 0; row < kRows; ++row)
        UpdateRowButtons(row);
    ShowReady();
}

void CUploadForm::LayoutRow(QGridLayout& grid, int row, int line)
{
    const RowControls& controls = Row(row);
    int column = 0;
    // The order in this list is the order of the columns on screen.
    for (QWidget* widget : std::initializer_list<QWidget*>{controls.label, controls.port, controls.type,
                                                           &PilotList(row), &SerialEdit(row), controls.button,
                                                           controls.lamp, controls.progress, controls.status})
        grid.addWidget(widget, line, column++);
}

void CUploadForm::ShowRow(int row, bool show)
{
    CCommsForm::ShowRow(row, show);
    PilotList(row).setVisible(show);
    SerialEdit(row).setVisible(show);
}

void CUploadForm::LoadTypeSetting(int row, SettingSource source)
{
    CCommsForm::LoadTypeSetting(row, source);
    const std::optional<InstrumentType> type = InstrumentTypeFromNumber(GetRowType(row));
    // Kept per row for UpdateRowButtons. A number that matches no type counts as needing no
    // serial.
    m_needsSerial[static_cast<std::size_t>(row)] = type && Factory().TypeNeedsManualSerial(*type);
    UpdateRowButtons(row);
}

int CUploadForm::TypedSerial(int row) const
{
    // The validator lets at most nine digits through, which fit an int; an empty edit converts to
    // 0.
    return SerialEdit(row).text().toInt();
}

void CUploadForm::UpdateRowButtons(int row)
{
    const bool needsSerial = m_needsSerial[static_cast<std::size_t>(row)];
    SerialEdit(row).setEnabled(needsSerial);
    // Index 0, "<new pilot>", counts as a choice here, since OnUpload makes the pilot before the
    // start. A needed serial typed as "0" keeps the button closed.
    const bool canUpload = Row(row).port->isEnabled() && PilotList(row).currentIndex() >= 0 &&
                           (!needsSerial || TypedSerial(row) > 0) && GetRowType(row) < kFirstScannerType;
    UploadButton(row).setEnabled(canUpload);
    ShowReady();
}

int CUploadForm::FindPilotItem(int pilotKey) const
{
    const QComboBox& list = PilotList(0);
    // Starts after "<new pilot>", so a result is either 1 or more, or -1, which clears a list when
    // passed to setCurrentIndex.
    for (int index = 1; index < list.count(); ++index) {
        if (list.itemData(index).toInt() == pilotKey)
            return index;
    }
    return -1;
}

bool CUploadForm::eventFilter(QObject* watched, QEvent* event)
{
    // The lists' popups are the windows watched.
    const bool popupHidden =
        event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow();
    if (popupHidden || event->type() == QEvent::FocusIn)
        ShowReady();
    return CCommsForm::eventFilter(watched, event);
}

void CUploadForm::ShowReady()
{
    // The focus is not set here but in OnScanChange, which the changed text runs.
    m_scan->setText(ToQString(kReady));
}

void CUploadForm::OnScanChange()
{
    m_scan->setFocus();
    const QString text = m_scan->text();
    // The reader types behind what is shown: "Ready...U" becomes "U", and the digits follow. The
    // size test ends the recursion, as setting "U" runs this method again.
    if (text.size() > 1 && text.endsWith('U')) {
        // A new badge begins.
        m_badgeShown->stop();
        m_scan->setText("U");
        return;
    }
    if (text.size() != kBadgeLength || !text.startsWith('U'))
        return;
    // ScanPilot puts "Ready..." into the edit by way of UpdateRowButtons, so the badge must come
    // from the copy in text. That nested change does nothing more, since "Ready..." has eight
    // characters, not nine.
    const std::string shown = ScanPilot(text.toStdString());
    // Without the blocker the result would be read as input, and a pilot's name ending in "U"
    // would start a new badge.
    const QSignalBlocker blocker(m_scan);
    m_scan->setText(text + QString::fromStdString(shown));
    m_badgeShown->start();
}

std::string CUploadForm::ScanPilot(const std::string& badge)
{
    const int key = BadgeKey(badge);
    std::string name = "NOT FOUND";
    int index = -1;
    // Pilots never given an online key hold 0: no badge names them.
    if (Database* database = GetDatabase(); database != nullptr && key > 0) {
        CDBPilot pilot(database);
        pilot.OpenExt(key);
        if (!pilot.IsEOF()) {
            // The pilot exists in the database but may be missing from the lists; -1 then gives
            // "NOT EXPECTED".
            index = FindPilotItem(pilot.m_pilPk);
            name = index > 0 ? pilot.GetShortName() : "NOT EXPECTED";
        }
    }
    for (int row = 0; row < kRows; ++row) {
        // An unknown badge clears the choice in all rows, so that no earlier pilot stays selected.
        // Setting the index by code sends no activated signal, hence the explicit button update.
        PilotList(row).setCurrentIndex(index);
        UpdateRowButtons(row);
    }
    return text::Format(" : %d : %s", key, name);
}

void CUploadForm::RowMessage(int row, const std::string& code)
{
    const std::string shown = ScanPilot(code);
    SetRowStatus(row, code + shown, RowLamp::Green);
    RowTable()->SetHeld(row, true);
}

void CUploadForm::ReportConnection(int row, const std::string& text, RowConnection state, int pilotKey)
{
    std::string shown = text;
    // The monitor gives a live tracker's pilot as a negative key.
    const bool tracker = pilotKey < 0;
    // A key of -7 means pilot 7 with a live tracker; from here on the key is positive.
    if (tracker) {
        pilotKey = -pilotKey;
        shown += " - Live Tracker";
    }
    // A repeated report of the same state and pilot leaves the row's inputs alone, and with them
    // what the operator has chosen since.
    if (state != RowConnectionState(row) || pilotKey != RowPilot(row)) {
        QComboBox& pilots = PilotList(row);
        const bool none = state == RowConnection::None;
        // A live tracker's pilot replaces any choice, while another instrument's pilot only fills
        // an empty one. A lost connection also resets the list, which ends up empty if the key is
        // not listed.
        if (none || (pilotKey != 0 && (tracker || pilots.currentIndex() < 0)))
            pilots.setCurrentIndex(FindPilotItem(pilotKey));
        // A live tracker's pilot is fixed, so the list is locked until a changed report without a
        // tracker opens it.
        pilots.setEnabled(!tracker);
        if (none)
            SerialEdit(row).clear();
        UpdateRowButtons(row);
    }
    CCommsForm::ReportConnection(row, shown, state, pilotKey);
}

void CUploadForm::SetRowEnabled(int row, bool enable)
{
    CCommsForm::SetRowEnabled(row, enable);
    // Comes after the base's call, so the button ends up closed whether the row is being enabled
    // or disabled.
    UploadButton(row).setEnabled(false);
    if (enable)
        ShowReady();
}

void CUploadForm::AddLogRow(const std::vector<std::string>& columns)
{
    CCommsForm::AddLogRow(columns);
    // The base puts the new row on top, so item 0 is the one just added.
    QTreeWidgetItem* item = LogList()->topLevelItem(0);
    for (int column = 0; column < UploadJob::kLogColumns; ++column)
        item->setTextAlignment(column, kLogColumns[static_cast<std::size_t>(column)].alignment);
}

void CUploadForm::OnUpload(int row)
{
    // A cancelled dialog ends here, before the port is started.
    if (PilotList(row).currentIndex() == kNewPilotIndex && !AddNewPilot(row))
        return;
    // When the row does not start, the button is left as it is for another try.
    if (StartPort(row))
        UploadButton(row).setEnabled(false);
}

bool CUploadForm::AddNewPilot(int row)
{
    Database* database = GetDatabase();
    if (database == nullptr)
        return false;
    CNewItem dialog(*database, this);
    const bool kept = dialog.exec() == QDialog::Accepted;
    const int key = dialog.PilotKey();
    CDBPilot pilot(database);
    pilot.OpenOne(key);
    QComboBox& pilots = PilotList(row);
    if (!kept) {
        // The dialog can leave a pilot record behind even when cancelled; it is deleted here so
        // that no unfinished pilot stays in the database.
        if (!pilot.IsEOF())
            pilot.Delete();
        pilots.setCurrentIndex(-1);
        UpdateRowButtons(row);
        return false;
    }
    const std::string name = pilot.GetShortName();
    if (CLeftView* explorer = Explorer()) {
        if (explorer::Node* folder = explorer->Model().Find(explorer::ItemData(explorer::kPilots, 0)))
            explorer->AddNode(name, explorer::image::Face, explorer::ItemData(explorer::kPilot, key), folder);
    }
    // The key goes in as item data, which is where FindPilotItem looks for it.
    pilots.addItem(QString::fromStdString(name), key);
    pilots.setCurrentIndex(pilots.count() - 1);
    return true;
}

CCommsForm::RowJob CUploadForm::MakeRowJob(int row)
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (doc == nullptr || doc->GetDatabase() == nullptr)
        return {};
    // All the row's choices are copied into the request now, so later changes to the controls do
    // not reach an upload under way.
    UploadRequest request;
    request.row = row;
    request.type = GetRowType(row);
    request.portName = GetPortName(row, true);
    request.pilotKey = SelectedNumber(PilotList(row));
    request.typedSerial = TypedSerial(row);
    request.safe = IsSafeMode();
    request.eventKey = m_eventKey;
    auto job = std::make_shared<UploadJob>(UploadServices{*doc, Factory(), Monitor(), m_igcIds}, std::move(request));
    // The function holds the job by shared pointer, which keeps it alive for as long as the
    // function exists.
    return [job](RowReporter& reporter, std::stop_token stop) { job->Run(reporter, std::move(stop)); };
}
