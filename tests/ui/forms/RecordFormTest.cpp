// Record forms over a real competition file: saving on the user's changes, validation, database
// errors, the explorer's label, coordinate entry and the typed edit controls.
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QVBoxLayout>

#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/DBCoordsForm.h"
#include "aerotally/ui/forms/DBObjectForm.h"
#include "aerotally/ui/forms/ValidationMessage.h"
#include "platform/Prompt.h"
#include "ui/FormWindow.h"

namespace {

// The attribute's name in field 1300.
class AttributeForm : public CDBObjectForm {
public:
    AttributeForm()
    {
        auto* layout = new QVBoxLayout(Body());
        name = new CCtrlEdit(CCtrlEdit::Lines::Single, Body());
        name->setObjectName("1300");
        layout->addWidget(name);
        // Hooks the edit's user changes to the form's save path. The tests type and then read the
        // database with no save call between, so without this line nothing typed would be stored.
        SaveOnEdit(*name);
    }
    std::string_view ClassName() const override { return "CDBAttributeForm"; }
    // Collects the faults as lines in the message and lets Report decide. An empty name gives
    // "Missing/incorrect data:" followed by one "- " line, and the save stops before
    // StoreControls.
    bool Validate() override
    {
        ValidationMessage message;
        if (name->IsEmpty())
            message.Add("The name of the attribute must be entered.");
        return Report(message);
    }
    void LoadControls() override {}
    // Counts the saves that got past validation. The count stays 0 while the name is empty and
    // while records are merely shown.
    void StoreControls() override { ++stores; }
    // Keeps one entry per notification: true when the text changed, false when just the caret or
    // selection moved.
    void OnEditNotify(CCtrlEdit&, bool changed) override { notes.push_back(changed); }

    CCtrlEdit* name;
    int stores = 0;
    std::vector<bool> notes;

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override { return std::make_unique<CDBAttribute>(GetDatabase()); }
    void BindControls(FormBindings& bindings) override
    {
        // The cast relies on CreateRecordset above making a CDBAttribute. An override returning
        // another record type would make it invalid.
        bindings.Text(*name, static_cast<CDBAttribute*>(GetRecordset())->m_attName);
    }
};

// Records the entry mode of every validation.
class CoordsForm : public CDBCoordsForm {
public:
    CoordsForm() { (new QVBoxLayout(Body()))->addWidget(CoordsPanel()); }
    bool Validate() override
    {
        // The mode is noted before the coordinates are checked, so a validation that fails leaves
        // its entry too.
        modes.push_back(EntryMode());
        ValidationMessage message;
        ValidateCoords(message.Lines());
        return Report(message);
    }
    void LoadControls() override { ResetEntry(); }
    void StoreControls() override {}
    std::vector<Mode> modes;

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override { return std::make_unique<CDBAttribute>(GetDatabase()); }
};

class RecordFormTest : public FormWindow {
protected:
    // Registers the test form under the class name used for attributes before any node is
    // selected, so that selecting one shows an AttributeForm whose counters the tests can read.
    RecordFormTest()
    {
        frame.RegisterForm({"CDBAttributeForm", [] { return new AttributeForm; }});
        OpenCompetition();
    }
    // Goes through the explorer, as a user would, instead of attaching the form directly. The
    // checks are EXPECT because the ASSERT macros of GoogleTest need a function that returns void.
    AttributeForm& ShowAttribute(uint32_t key)
    {
        EXPECT_TRUE(Select(explorer::kAttribute, key));
        AttributeForm* form = Shown<AttributeForm>();
        EXPECT_NE(form, nullptr);
        return *form;
    }
    // SQLite counts the rows written since the connection was opened, so two equal readings show
    // that no row was written in between, not even with its old value.
    long long Changes() { return Db().QueryValue("select total_changes()")->AsInt(); }
    // Reads the text of the tree item, not the database, so a label that was not refreshed after a
    // save shows up.
    std::string Label(uint32_t key)
    {
        return Explorer().ItemOf(Node(explorer::kAttribute, key))->text(0).toStdString();
    }
};

// Moves the caret first so that the text is appended to what the edit holds and a selection is
// dropped. The keys arrive one by one, so the form handles each character as a separate change.
void TypeAtEnd(CCtrlEdit& edit, const char* text)
{
    edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&edit, text);
}

}  // namespace

TEST_F(RecordFormTest, TypingSavesTheRecordAndTheLabelFollows)
{
    AttributeForm& form = ShowAttribute(1);
    EXPECT_EQ(form.name->GetText(), "Class");
    EXPECT_TRUE(frame.windowTitle().contains(":tblAttribute")) << frame.windowTitle().toStdString();
    TypeAtEnd(*form.name, "ic");
    // "Class" plus "ic", stored by the keystrokes alone.
    EXPECT_EQ(Text("select attName from tblAttribute where attPk=1"), "Classic");
    EXPECT_EQ(Label(1), "Classic (pilot)");
    EXPECT_TRUE(form.IsValid());
    EXPECT_FALSE(form.IsErrorShown());
    // A save that changes nothing still counts.
    EXPECT_TRUE(form.SaveRecord());
    EXPECT_TRUE(Select(explorer::kAttribute, 2));
}

TEST_F(RecordFormTest, AnInvalidRecordIsNotSavedAndKeepsItsNode)
{
    AttributeForm& form = ShowAttribute(1);
    form.name->selectAll();
    // One key press empties the whole name, so validation goes straight from "Class" to an empty
    // edit with no shorter names saved on the way.
    QTest::keyClick(form.name, Qt::Key_Delete);
    EXPECT_EQ(form.MessageLine().GetText(), "Missing/incorrect data:\r\n- The name of the attribute must be entered.");
    EXPECT_TRUE(form.IsErrorShown());
    EXPECT_EQ(Text("select attName from tblAttribute where attPk=1"), "Class");
    EXPECT_EQ(form.stores, 0);

    // Leaving is refused while the record is invalid: the explorer returns to node 1 and the same
    // form stays in the pane.
    EXPECT_FALSE(Select(explorer::kAttribute, 2));
    EXPECT_EQ(Explorer().SelectedNode(), Node(explorer::kAttribute, 1));
    EXPECT_EQ(frame.GetMainPane(), &form);

    // The name is valid again from the first letter, which clears the error and lets the form be
    // left.
    TypeAtEnd(*form.name, "Age");
    EXPECT_FALSE(form.IsErrorShown());
    EXPECT_EQ(Text("select attName from tblAttribute where attPk=1"), "Age");
    EXPECT_TRUE(Select(explorer::kAttribute, 2));
}

TEST_F(RecordFormTest, ANameOverItsWidthShowsTheStoredRecordAgain)
{
    // Fifty characters just fit the field. The name is written by SQL before the form is shown, so
    // the form loads it at full width.
    const std::string longest(50, 'a');
    Db().Execute("update tblAttribute set attName=? where attPk=1", {longest});
    AttributeForm& form = ShowAttribute(1);
    // The 51st character passes Validate, which looks for an empty name only, and fails when the
    // record is saved. The edit then goes back to the stored fifty characters.
    TypeAtEnd(*form.name, "b");
    EXPECT_EQ(form.MessageLine().GetText(), std::string(CDBObjectForm::kUnexpectedData));
    EXPECT_EQ(form.name->GetText(), longest);
    EXPECT_EQ(Text("select attName from tblAttribute where attPk=1"), longest);
    // The form stays invalid although the edit shows the stored text again, so the node cannot be
    // left until a later save succeeds.
    EXPECT_FALSE(form.IsValid());
    EXPECT_FALSE(Select(explorer::kAttribute, 2));
    // The record is still editable after the failure.
    form.name->selectAll();
    // The first key replaces the selected fifty characters, so the length is within the width
    // again and each save succeeds.
    QTest::keyClicks(form.name, "Club");
    EXPECT_EQ(Text("select attName from tblAttribute where attPk=1"), "Club");
}

TEST_F(RecordFormTest, ShowingARecordWritesNothing)
{
    // Read before the first form is shown, so that loading both records falls inside the measured
    // span.
    const long long before = Changes();
    AttributeForm& form = ShowAttribute(1);
    ASSERT_TRUE(Select(explorer::kAttribute, 2));
    ASSERT_EQ(Shown<AttributeForm>(), &form);  // the same form shows the next record
    EXPECT_EQ(form.name->GetText(), "Champs");
    EXPECT_EQ(form.stores, 0);
    EXPECT_EQ(Changes(), before);
}

TEST_F(RecordFormTest, AFormLeftKeepsNoRecordsetOfItsDatabase)
{
    // This form is driven by hand, outside the frame: OnInitialUpdate comes first, then Attach
    // with the record's key as the third argument.
    AttributeForm form;
    form.OnInitialUpdate();
    ASSERT_TRUE(form.Attach(nullptr, nullptr, 1, 0));
    ASSERT_TRUE(form.Detach());
    // Another competition replaces the first: the form shows its record, not a stale one.
    ASSERT_TRUE(frame.NewNamedDatabase((dir / "second").string()));
    // Db() now means the second file. A recordset kept from the first one would still show
    // "Class", so the new name tells the two apart.
    Db().Execute("update tblAttribute set attName='Club' where attPk=1");
    ASSERT_TRUE(form.Attach(nullptr, nullptr, 1, 0));
    EXPECT_EQ(form.name->GetText(), "Club");
}

TEST_F(RecordFormTest, AFormWithoutRecordsetIsTitledBlank)
{
    class NoRecordsetForm : public AttributeForm {
        std::unique_ptr<CDBObject> CreateRecordset() override { return nullptr; }
    };
    // Registering the class name again takes the place of the fixture's form. NoRecordsetForm
    // derives from AttributeForm, so Shown<AttributeForm> still finds it.
    frame.RegisterForm({"CDBAttributeForm", [] { return new NoRecordsetForm; }});
    ASSERT_TRUE(Select(explorer::kAttribute, 1));
    EXPECT_TRUE(frame.windowTitle().startsWith("BLANK")) << frame.windowTitle().toStdString();
    auto* form = Shown<AttributeForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->SaveRecord());
}

TEST_F(RecordFormTest, SelectionMovesReachTheForm)
{
    AttributeForm& form = ShowAttribute(1);
    TypeAtEnd(*form.name, "x");
    QTest::keyClick(form.name, Qt::Key_Left);
    QTest::keyClick(form.name, Qt::Key_Home);
    QTest::keyClick(form.name, Qt::Key_Home);  // already there: nothing moved
    // Typing gives true, Left and the first Home give false. Three entries for four keys show that
    // the second Home sent nothing.
    EXPECT_EQ(form.notes, (std::vector<bool>{true, false, false}));
    form.notes.clear();
    form.name->moveCursor(QTextCursor::End);
    // A point near the right edge, well past the short text. Clicking there puts the caret at the
    // end, where it already is, so no note follows.
    const QPoint beyondText(form.name->width() - 4, form.name->height() / 2);
    QTest::mouseClick(form.name->viewport(), Qt::LeftButton, {}, beyondText);
    EXPECT_TRUE(form.notes.empty());
    QTest::mouseClick(form.name->viewport(), Qt::LeftButton, {}, QPoint(2, form.name->height() / 2));
    EXPECT_EQ(form.notes, std::vector<bool>{false});
}

TEST_F(RecordFormTest, OneCoordinateSystemNeverFiresAnothersHandlers)
{
    CoordsForm form;
    form.resize(600, 400);
    form.show();
    form.OnInitialUpdate();
    ASSERT_TRUE(form.Attach(nullptr, nullptr, 1, 0));
    const auto field = [&form](const char* name) { return form.findChild<CCtrlEdit*>(name); };
    // Drops the validations that attaching caused, so that the list holds just those caused by
    // typing.
    form.modes.clear();
    QTest::keyClicks(field("1412"), "45");
    QTest::keyClicks(field("1413"), "30");
    QTest::keyClicks(field("1415"), "6");
    QTest::keyClicks(field("1416"), "15");
    // Compares with a list of the same length filled with one mode, so a single entry of another
    // mode fails whatever the number of validations.
    EXPECT_EQ(form.modes, std::vector<CoordEntry::Mode>(form.modes.size(), CoordEntry::Mode::LatLong));
    // The longitude is 6 degrees 15 minutes, or 6.25. Zones are 6 degrees wide from 180 west, so
    // (6.25 + 180) / 6 = 31.04, which lies in zone 32.
    EXPECT_EQ(field("1420")->GetText(), "32");
    EXPECT_EQ(field("1418")->GetText().size(), 6u);
    // The position lies outside the British grid, so its square stays empty, and that is no error.
    EXPECT_EQ(field("1306")->GetText(), "");
    EXPECT_FALSE(form.IsErrorShown());
    EXPECT_NEAR(form.Latitude(), 45.5, 1e-9);

    form.modes.clear();
    CCtrlEdit& zone = *field("1420");
    zone.selectAll();
    QTest::keyClicks(&zone, "31");
    EXPECT_EQ(form.modes, std::vector<CoordEntry::Mode>(form.modes.size(), CoordEntry::Mode::UTM));
    // Two digits are typed, so at least two validations must have run. This also rules out an
    // empty list, which would pass the comparison above.
    EXPECT_GE(form.modes.size(), 2u);
    // The same easting in zone 31 lies further west: the degree fields were rewritten.
    EXPECT_EQ(zone.GetText(), "31");
    // The easting is below 500000, so the point lies west of its zone's central meridian. That is
    // 9 degrees in zone 32 and 3 in zone 31, which moves 6.25 to about 0.25.
    EXPECT_LT(form.Longitude(), 3.0);
    EXPECT_EQ(field("1415")->GetText(), std::to_string(static_cast<int>(form.Longitude())));

    form.modes.clear();
    form.findChild<QComboBox*>("1424")->setCurrentIndex(1);  // filling, not the user's choice
    EXPECT_TRUE(form.modes.empty());
}

TEST_F(RecordFormTest, ANationalGridSquareThatDoesNotExistIsReported)
{
    CoordsForm form;
    form.OnInitialUpdate();
    ASSERT_TRUE(form.Attach(nullptr, nullptr, 1, 0));
    const auto field = [&form](const char* name) { return form.findChild<CCtrlEdit*>(name); };
    QTest::keyClicks(field("1307"), "123");
    QTest::keyClicks(field("1308"), "456");
    QTest::keyClicks(field("1306"), "I9");
    EXPECT_EQ(form.MessageLine().GetText(), "Missing/incorrect data:\r\n- The position cannot be converted.");
    EXPECT_EQ(field("1306")->GetText(), "I9");
    EXPECT_EQ(field("1412")->GetText(), "");
    field("1306")->selectAll();
    QTest::keyClicks(field("1306"), "SU");
    EXPECT_FALSE(form.IsErrorShown());
    // Three digits count hundreds of metres, so 123 becomes 12300 within the 100 km square. SU 123
    // 456 lies at about 51.2 degrees north, hence 51 below.
    EXPECT_EQ(field("1307")->GetText(), "12300");
    EXPECT_EQ(field("1412")->GetText(), "51");
}

TEST(TypedEdit, TimePickerShowsHoursAndMinutes)
{
    // A plain TEST has no fixture to create the application, which Qt requires before a widget is
    // constructed.
    TestApp();
    CCtrlTime picker;
    // Hour 24 is out of range, so the picker falls back to 00:00 and drops the 30 minutes as well.
    TIMESTAMP_STRUCT stamp{2024, 7, 14, 24, 30, 0, 0};
    picker.SetTimestamp(stamp);
    EXPECT_EQ(picker.text(), "00:00");
    stamp.hour = 13;
    stamp.minute = 5;
    picker.SetTimestamp(stamp);
    EXPECT_EQ(picker.text(), "13:05");
    EXPECT_EQ(picker.GetTimeValue(), COleDateTime(1900, 1, 1, 13, 5, 0));

    TIMESTAMP_STRUCT out{0, 0, 0, 0, 0, 45, 7};
    picker.GetTimestamp(out, COleDateTime(2024, 7, 14, 8, 0, 0));
    // The date comes from the second argument and the time from the picker, not from its 08:00.
    // The seconds are set to 0 while the fraction keeps its 7.
    EXPECT_EQ(out, (TIMESTAMP_STRUCT{2024, 7, 14, 13, 5, 0, 7}));
    picker.ClearTime();
    EXPECT_EQ(picker.text(), "00:00");
}

TEST(TypedEdit, TextAndNumbers)
{
    TestApp();
    CCtrlEdit edit(CCtrlEdit::Lines::Multiple);
    edit.SetText("first\r\nsecond");
    EXPECT_EQ(edit.GetLineText(1), "second");
    EXPECT_EQ(edit.GetTextJoined(" | "), "first | second");
    EXPECT_FALSE(edit.isUndoRedoEnabled() && edit.document()->isUndoAvailable());
    edit.SetDouble(2.5, "%0.2f");
    edit.AppendFormat(" km/%s", "h");
    EXPECT_EQ(edit.GetText(), "2.50 km/h");
    // Reads the number at the start and ignores the unit behind it.
    EXPECT_DOUBLE_EQ(edit.GetDouble(), 2.5);
    edit.SetTime(COleDateTimeSpan(0, -2, -15, 0), false);
    EXPECT_EQ(edit.GetText(), "- 2:15");
    // The sign covers hours and minutes together: -(2 * 60 + 15) = -135.
    EXPECT_NEAR(edit.GetTimeSpan().GetTotalMinutes(), -135, 1e-9);
}

TEST_F(RecordFormTest, ATableFormChecksTheScoringTablesAndFillsItsArea)
{
    class TableForm : public CDBTableForm {
        std::unique_ptr<CDBObject> CreateRecordset() override { return std::make_unique<CDBAttribute>(GetDatabase()); }
    };
    TableForm form;
    form.resize(400, 300);
    form.show();
    form.OnInitialUpdate();
    // An event without its scoring rows: the derived tables no longer match.
    Db().Execute("insert into tblEvent (evtPk, oriPk, gapPk) values (1, 0, 1)");
    const size_t asked = prompt.Texts().size();
    // Queued beforehand because the question is asked while Attach runs. Answering No does not
    // keep the form from attaching.
    prompt.Answer(PromptAnswer::No);
    ASSERT_TRUE(form.Attach(nullptr, nullptr, 1, 0));
    EXPECT_GT(prompt.Texts().size(), asked);
    // The list may get its final size after Attach has returned, so the test waits. Filling the
    // whole form requires the message line to be hidden.
    ASSERT_TRUE(WaitFor([&form] { return form.List().size() == form.size(); }));
    EXPECT_FALSE(form.MessageLine().isVisible());
}
