/*
 * Tests the object tree, properties, iteration and text report of portable devices. Most tests run
 * against a backend held in memory: it opens a content object, which looks up properties and hands
 * out enumerators over one shared FakeTree. Because the content refers to that tree and does not
 * copy it, a test can change an object after the device was opened and read the new value. The
 * last test uses the manager's default backend on an empty umockdev bed.
 */
#include "devices/PortableDevices.h"

#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "UdevTestBed.h"

namespace {

// A device's objects in memory; records the size of every batch of children it delivers.
struct FakeTree {
    std::map<std::string, PortableProperties> objects;
    // Child ids in the order they were added, which is the order of delivery.
    std::map<std::string, std::vector<std::string>> children;
    std::vector<std::size_t> batches;

    // Sets the ObjectId property itself, so callers leave it out. Adding an id twice would replace
    // its properties but list it twice under the parent.
    void Add(const std::string& parent, const std::string& id, PortableProperties properties)
    {
        properties[PortableKey::ObjectId] = id;
        objects[id] = std::move(properties);
        children[parent].push_back(id);
    }
};

class FakeEnumerator : public PortableEnumerator {
public:
    // The ids are the enumerator's own copy, so later additions to the tree do not disturb an
    // iteration. The batch record is a reference, and the tree has to outlive the enumerator.
    FakeEnumerator(std::vector<std::string> ids, std::vector<std::size_t>& batches)
        : m_Ids(std::move(ids)), m_Batches(batches)
    {
    }
    std::vector<std::string> Next(std::size_t count) override
    {
        // Gives at most count ids and an empty batch once they run out. For 15 ids asked for in
        // tens, the calls return 10, 5 and 0.
        std::vector<std::string> batch;
        while (batch.size() < count && m_At < m_Ids.size())
            batch.push_back(m_Ids[m_At++]);
        // Empty batches are recorded too, so a test can see the call that found the end.
        m_Batches.push_back(batch.size());
        return batch;
    }

private:
    std::vector<std::string> m_Ids;
    std::size_t m_At = 0;
    std::vector<std::size_t>& m_Batches;
};

class FakeContent : public PortableContent {
public:
    explicit FakeContent(FakeTree& tree) : m_Tree(tree) {}
    // An unknown id gives an empty property set, since operator[] creates the missing entry. That
    // is how absent properties are met without a special case.
    PortableProperties Properties(const std::string& objectId) override { return m_Tree.objects[objectId]; }
    std::unique_ptr<PortableEnumerator> Children(const std::string& parentId) override
    {
        return std::make_unique<FakeEnumerator>(m_Tree.children[parentId], m_Tree.batches);
    }

private:
    FakeTree& m_Tree;
};

// One device that opens, one that does not.
class FakeBackend : public PortableBackend {
public:
    std::vector<PortableDeviceInfo> ListDevices() override
    {
        // The report prints the second and third strings the other way round: "Flymaster GpsSD,
        // Flymaster, GpsSD".
        return {{"Flymaster GpsSD", "GpsSD", "Flymaster"}, {"Locked Phone", "Phone", "Maker"}};
    }
    std::unique_ptr<PortableContent> Open(std::size_t index) override
    {
        // A null content stands for a device that is listed but refuses to open.
        return index == 0 ? std::make_unique<FakeContent>(tree) : nullptr;
    }
    FakeTree tree;
};

// A Flymaster whose storage holds count track files.
std::shared_ptr<FakeBackend> Flymaster(int count)
{
    // Shared ownership lets a test keep its hold on the tree while the manager uses the backend.
    auto backend = std::make_shared<FakeBackend>();
    FakeTree& tree = backend->tree;
    // The root is written directly, because Add() would enter it as the child of some parent.
    tree.objects[WPDevObject::kId] = {{PortableKey::ObjectName, std::string("Flymaster")},
                                      {PortableKey::ContentType, PortableContentType::FunctionalObject},
                                      {PortableKey::FunctionalCategory, PortableCategory::Device}};
    tree.Add(WPDevObject::kId, "s1",
             {{PortableKey::ObjectName, std::string("Storage")},
              {PortableKey::ContentType, PortableContentType::FunctionalObject},
              {PortableKey::FunctionalCategory, PortableCategory::Storage}});
    // Files carry both an object name and an original file name. The paths the tests expect end in
    // TRACK0.IGC, so the file name wins where both exist. Sizes start at 1000 for f0.
    for (int k = 0; k < count; ++k)
        tree.Add("s1", "f" + std::to_string(k),
                 {{PortableKey::ObjectName, std::string("object name")},
                  {PortableKey::OriginalFileName, "TRACK" + std::to_string(k) + ".IGC"},
                  {PortableKey::ContentType, PortableContentType::GenericFile},
                  {PortableKey::Size, std::int64_t{1000 + k}}});
    return backend;
}

}  // namespace

TEST(PortableObjects, AStorageOfFifteenFilesIteratesInBatchesOfTen)
{
    const auto backend = Flymaster(15);
    WPDeviceMgr manager(backend);
    WPDevice device(manager);
    ASSERT_TRUE(device.Open(0));
    WPObject storage(device, "s1");
    EXPECT_TRUE(storage.IsContainer());
    // A path begins at the object that was opened, so the device's own name is missing here,
    // unlike in the report.
    EXPECT_EQ(storage.GetPath(), "Storage");
    std::vector<std::string> paths;
    for (WPIterator file(storage); file.Next();) {
        EXPECT_FALSE(file.IsContainer());
        paths.push_back(file.GetPath());
    }
    ASSERT_EQ(paths.size(), 15u);
    EXPECT_EQ(paths[0], "Storage\\TRACK0.IGC");
    EXPECT_EQ(paths[14], "Storage\\TRACK14.IGC");
    // 15 files take a full batch of 10, one of 5, and an empty one. The short batch does not end
    // the iteration; the empty one does.
    EXPECT_THAT(backend->tree.batches, testing::ElementsAre(10u, 5u, 0u));
}

TEST(PortableObjects, PropertiesAndTypeNamesWithTheirMissingAndUnknownValues)
{
    const auto backend = Flymaster(1);
    backend->tree.objects["f0"][PortableKey::Format] = PortableFormat::Mp3;
    backend->tree.objects["f0"][PortableKey::Hidden] = true;
    // This object has the three keys, but with values that have no name, and it has no name of its
    // own. It separates "<unknown>" for a value outside the tables from "<not found>" for an
    // absent key.
    backend->tree.Add("s1", "odd",
                      {{PortableKey::Format, PortableFormat::Other},
                       {PortableKey::ContentType, PortableContentType::Other},
                       {PortableKey::FunctionalCategory, PortableCategory::Other}});
    WPDeviceMgr manager(backend);
    WPDevice device(manager);
    ASSERT_TRUE(device.Open(0));

    const WPObject file(device, "f0");
    EXPECT_EQ(file.GetFormatName(), "Mp3");
    EXPECT_EQ(file.GetContentTypeName(), "Generic File");
    EXPECT_EQ(file.GetCategoryName(), "<not found>");
    EXPECT_EQ(file.GetSignedInt(PortableKey::Size), 1000);
    EXPECT_TRUE(file.GetBool(PortableKey::Hidden));
    EXPECT_EQ(file.GetString(PortableKey::Manufacturer), "<not found>");

    const WPObject storage(device, "s1");
    EXPECT_EQ(storage.GetFormatName(), "<not found>");
    EXPECT_EQ(storage.GetCategoryName(), "Storage");
    // Absent numbers read as -1 and absent flags as false, so a false flag does not tell whether
    // the property exists.
    EXPECT_EQ(storage.GetSignedInt(PortableKey::Size), -1);
    EXPECT_FALSE(storage.GetBool(PortableKey::Hidden));

    const WPObject odd(device, "odd");
    EXPECT_EQ(odd.GetFormatName(), "<unknown>");
    EXPECT_EQ(odd.GetContentTypeName(), "<unknown>");
    EXPECT_EQ(odd.GetCategoryName(), "<unknown>");
    EXPECT_EQ(odd.GetName(), "<not found>");

    // Names of the ends of the tables and of digits followed by letters.
    for (const auto& [format, name] :
         std::vector<std::pair<PortableFormat, std::string>>{{PortableFormat::PropertiesOnly, "Properties Only"},
                                                             {PortableFormat::M4a, "M4A"},
                                                             {PortableFormat::ThreeGpa, "3Gpa"},
                                                             {PortableFormat::All, "All"}}) {
        // A new object is made after each change, so the check does not depend on whether an
        // object keeps the properties it has read.
        backend->tree.objects["f0"][PortableKey::Format] = format;
        EXPECT_EQ(WPObject(device, "f0").GetFormatName(), name);
    }
}

TEST(PortableObjects, TheReportListsEveryDeviceAndTheTreesThatOpen)
{
    WPDeviceMgr manager(Flymaster(1));
    ASSERT_EQ(manager.GetCount(), 2);
    EXPECT_EQ(manager.GetFriendlyName(1), "Locked Phone");
    // With two devices the valid indexes are 0 and 1. Index 2 gives "<error>" here and a failed
    // Open() below.
    EXPECT_EQ(manager.GetManufacturer(2), "<error>");
    EXPECT_FALSE(WPDevice(manager).Open(1));
    EXPECT_FALSE(WPDevice(manager).Open(2));
    // Paths in the report start at the device's root, and each level is indented by two more
    // blanks. The locked device keeps its line but has no tree below it.
    EXPECT_EQ(PortableDeviceReport(manager), "\r\n2 portable device(s) found on the system\r\n"
                                             "  [0] Flymaster GpsSD, Flymaster, GpsSD\r\n"
                                             "    Flymaster : Functional Object\r\n"
                                             "      Flymaster\\Storage : Functional Object\r\n"
                                             "        Flymaster\\Storage\\TRACK0.IGC : Generic File\r\n"
                                             "  [1] Locked Phone, Maker, Phone\r\n");
}

TEST(PortableDevicesOnUsb, NoDeviceInAnEmptyTestBed)
{
    ASSERT_TRUE(UdevTestBed::InMockEnvironment()) << "run under umockdev-wrapper";
    // The bed has to exist before the manager, so that the search sees an empty tree and not what
    // is plugged into the machine.
    UdevTestBed bed;
    WPDeviceMgr manager;
    EXPECT_EQ(manager.GetCount(), 0);
    EXPECT_EQ(PortableDeviceReport(manager), "\r\n0 portable device(s) found on the system\r\n");
}
