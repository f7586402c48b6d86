/*
 * Lists media-transfer devices through libmtp and presents an opened one as a tree of objects with
 * properties, names and paths. A WPDeviceMgr takes the backend's list once, a WPDevice opens an
 * entry by its index, and WPDevObject and WPIterator fetch property maps from the opened content.
 * MtpContent answers for storages and files from what earlier Children calls recorded, so a parent
 * has to be listed before its children have more than an id. PortableDeviceReport drives the whole
 * path and turns it into text.
 */
#include "devices/PortableDevices.h"

#include <libmtp.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <span>

#include "platform/Text.h"

namespace {

// Stands for a property that is absent or holds another type, while kUnknown stands for a value
// that is present but has no name in the tables.
constexpr const char* kNotFound = "<not found>";
constexpr const char* kUnknown = "<unknown>";

// Indexed by the enumerator's number, so the order must follow PortableCategory: Storage is 1 and
// finds the second entry.
constexpr std::array kCategoryNames = {"Device",
                                       "Storage",
                                       "Still Image Capture",
                                       "Audio Capture",
                                       "Video Capture",
                                       "Sms",
                                       "Rendering Information",
                                       "Network Configuration",
                                       "All"};

constexpr std::array kContentTypeNames = {"Functional Object",
                                          "Folder",
                                          "Image",
                                          "Document",
                                          "Contact",
                                          "Contact Group",
                                          "Audio",
                                          "Video",
                                          "Television",
                                          "Playlist",
                                          "Mixed Content Album",
                                          "Audio Album",
                                          "Image Album",
                                          "Video Album",
                                          "Memo",
                                          "Email",
                                          "Appointment",
                                          "Task",
                                          "Program",
                                          "Generic File",
                                          "Calendar",
                                          "Generic Message",
                                          "Network Association",
                                          "Certificate",
                                          "Wireless Profile",
                                          "Media Cast",
                                          "Section",
                                          "Unspecified",
                                          "All"};

constexpr std::array kFormatNames = {"Properties Only",
                                     "Unspecified",
                                     "Script",
                                     "Executable",
                                     "Text",
                                     "Html",
                                     "Dpof",
                                     "Aiff",
                                     "Wave",
                                     "Mp3",
                                     "Avi",
                                     "Mpeg",
                                     "Asf",
                                     "Exif",
                                     "Tiffep",
                                     "Flashpix",
                                     "Bmp",
                                     "Ciff",
                                     "Gif",
                                     "Jfif",
                                     "Pcd",
                                     "Pict",
                                     "Png",
                                     "Tiff",
                                     "Tiffit",
                                     "Jp2",
                                     "Jpx",
                                     "Windowsimageformat",
                                     "Wma",
                                     "Wmv",
                                     "Wplplaylist",
                                     "M3Uplaylist",
                                     "Mplplaylist",
                                     "Asxplaylist",
                                     "Plsplaylist",
                                     "Abstract Contact Group",
                                     "Abstract Media Cast",
                                     "Vcalendar1",
                                     "Icalendar",
                                     "Abstract Contact",
                                     "Vcard2",
                                     "Vcard3",
                                     "Icon",
                                     "Xml",
                                     "Aac",
                                     "Audible",
                                     "Flac",
                                     "Ogg",
                                     "Mp4",
                                     "M4A",
                                     "Mp2",
                                     "Microsoft Word",
                                     "Mht Compiled Html",
                                     "Microsoft Excel",
                                     "Microsoft Powerpoint",
                                     "Network Association",
                                     "X509V3Certificate",
                                     "Microsoft Wfc",
                                     "3Gp",
                                     "3Gpa",
                                     "All"};

// Other comes last in each enum, so its number equals the count of names before it: nine
// categories have names and Other is 9. The asserts catch a missing or surplus name, but two
// swapped names still pass.
static_assert(kCategoryNames.size() == static_cast<std::size_t>(PortableCategory::Other));
static_assert(kContentTypeNames.size() == static_cast<std::size_t>(PortableContentType::Other));
static_assert(kFormatNames.size() == static_cast<std::size_t>(PortableFormat::Other));

// A null value means the property was not found. Other has the index just past the table, so it
// fails the range check and comes out as "<unknown>".
template <typename Enum, std::size_t N> std::string NameOf(const Enum* value, const std::array<const char*, N>& names)
{
    if (value == nullptr)
        return kNotFound;
    const auto index = static_cast<std::size_t>(*value);
    return index < names.size() ? names[index] : kUnknown;
}

// ---- libmtp

// Each of libmtp's file types as a content type and a format, where one fits.
struct MtpType {
    LIBMTP_filetype_t type;
    PortableContentType content;
    PortableFormat format;
};

using C = PortableContentType;
using F = PortableFormat;
// The size is written out and has to change with the rows. Surplus rows do not compile, but a size
// larger than the list leaves zero-filled rows at the end; their type 0 is LIBMTP_FILETYPE_FOLDER,
// and as the last match wins in AddFile, folders would become functional objects.
constexpr std::array<MtpType, 45> kMtpTypes = {{
    {LIBMTP_FILETYPE_FOLDER, C::Folder, F::PropertiesOnly},
    {LIBMTP_FILETYPE_WAV, C::Audio, F::Wave},
    {LIBMTP_FILETYPE_MP3, C::Audio, F::Mp3},
    {LIBMTP_FILETYPE_WMA, C::Audio, F::Wma},
    {LIBMTP_FILETYPE_OGG, C::Audio, F::Ogg},
    {LIBMTP_FILETYPE_AUDIBLE, C::Audio, F::Audible},
    {LIBMTP_FILETYPE_MP4, C::Video, F::Mp4},
    {LIBMTP_FILETYPE_UNDEF_AUDIO, C::Audio, F::Unspecified},
    {LIBMTP_FILETYPE_WMV, C::Video, F::Wmv},
    {LIBMTP_FILETYPE_AVI, C::Video, F::Avi},
    {LIBMTP_FILETYPE_MPEG, C::Video, F::Mpeg},
    {LIBMTP_FILETYPE_ASF, C::Video, F::Asf},
    {LIBMTP_FILETYPE_QT, C::Video, F::Other},
    {LIBMTP_FILETYPE_UNDEF_VIDEO, C::Video, F::Unspecified},
    {LIBMTP_FILETYPE_JPEG, C::Image, F::Exif},
    {LIBMTP_FILETYPE_JFIF, C::Image, F::Jfif},
    {LIBMTP_FILETYPE_TIFF, C::Image, F::Tiff},
    {LIBMTP_FILETYPE_BMP, C::Image, F::Bmp},
    {LIBMTP_FILETYPE_GIF, C::Image, F::Gif},
    {LIBMTP_FILETYPE_PICT, C::Image, F::Pict},
    {LIBMTP_FILETYPE_PNG, C::Image, F::Png},
    {LIBMTP_FILETYPE_VCALENDAR1, C::Calendar, F::VCalendar1},
    {LIBMTP_FILETYPE_VCALENDAR2, C::Calendar, F::ICalendar},
    {LIBMTP_FILETYPE_VCARD2, C::Contact, F::VCard2},
    {LIBMTP_FILETYPE_VCARD3, C::Contact, F::VCard3},
    {LIBMTP_FILETYPE_WINDOWSIMAGEFORMAT, C::Image, F::WindowsImageFormat},
    {LIBMTP_FILETYPE_WINEXEC, C::Program, F::Executable},
    {LIBMTP_FILETYPE_TEXT, C::Document, F::Text},
    {LIBMTP_FILETYPE_HTML, C::Document, F::Html},
    {LIBMTP_FILETYPE_FIRMWARE, C::GenericFile, F::Other},
    {LIBMTP_FILETYPE_AAC, C::Audio, F::Aac},
    {LIBMTP_FILETYPE_MEDIACARD, C::GenericFile, F::Other},
    {LIBMTP_FILETYPE_FLAC, C::Audio, F::Flac},
    {LIBMTP_FILETYPE_MP2, C::Audio, F::Mp2},
    {LIBMTP_FILETYPE_M4A, C::Audio, F::M4a},
    {LIBMTP_FILETYPE_DOC, C::Document, F::MicrosoftWord},
    {LIBMTP_FILETYPE_XML, C::Document, F::Xml},
    {LIBMTP_FILETYPE_XLS, C::Document, F::MicrosoftExcel},
    {LIBMTP_FILETYPE_PPT, C::Document, F::MicrosoftPowerpoint},
    {LIBMTP_FILETYPE_MHT, C::Document, F::MhtCompiledHtml},
    {LIBMTP_FILETYPE_JP2, C::Image, F::Jp2},
    {LIBMTP_FILETYPE_JPX, C::Image, F::Jpx},
    {LIBMTP_FILETYPE_ALBUM, C::MixedContentAlbum, F::Other},
    {LIBMTP_FILETYPE_PLAYLIST, C::Playlist, F::Other},
    {LIBMTP_FILETYPE_UNKNOWN, C::Other, F::Other},
}};

// Takes over a string that libmtp allocated with malloc: the text is copied and the original
// freed, so the caller must not use the pointer again. Null gives an empty string.
std::string TakeText(char* owned)
{
    if (owned == nullptr)
        return {};
    std::string value = owned;
    std::free(owned);
    return value;
}

// A list delivered in batches.
class ListEnumerator : public PortableEnumerator {
public:
    explicit ListEnumerator(std::vector<std::string> ids) : m_Ids(std::move(ids)) {}
    // With 23 ids and a count of 10 the calls return 10, 10 and 3 ids, then an empty batch, which
    // is how WPIterator recognises the end.
    std::vector<std::string> Next(std::size_t count) override
    {
        // Clamped to the size, so m_At never passes the end and the iterators below stay in range.
        const std::size_t end = std::min(m_Ids.size(), m_At + count);
        std::vector<std::string> batch(m_Ids.begin() + static_cast<std::ptrdiff_t>(m_At),
                                       m_Ids.begin() + static_cast<std::ptrdiff_t>(end));
        m_At = end;
        return batch;
    }

private:
    std::vector<std::string> m_Ids;
    std::size_t m_At = 0;
};

// An opened MTP device. Object ids are "S<storage>" for a storage and "O<item>" for a file or
// folder; what a listing told of an object is kept for its properties.
class MtpContent : public PortableContent {
public:
    // Takes ownership of the device, which must not be null; the destructor releases it.
    explicit MtpContent(LIBMTP_mtpdevice_t* device) : m_Device(device) {}
    ~MtpContent() override { LIBMTP_Release_Device(m_Device); }

    // The device object is read from the device on each call. Any other id is answered from
    // m_Known, and one that no listing has returned gets a map holding just its own id, so its
    // name and type read as "<not found>".
    PortableProperties Properties(const std::string& objectId) override
    {
        if (objectId == WPDevObject::kId)
            return DeviceProperties();
        const auto known = m_Known.find(objectId);
        return known != m_Known.end() ? known->second.properties
                                      : PortableProperties{{PortableKey::ObjectId, objectId}};
    }

    // Only the device object, storages and folders can have children; a plain file or an id not
    // listed before gives an enumerator that is empty from the start.
    std::unique_ptr<PortableEnumerator> Children(const std::string& parentId) override
    {
        std::vector<std::string> ids;
        if (parentId == WPDevObject::kId) {
            // Refreshes the list that hangs off the device structure. Those nodes stay the
            // device's property, so unlike the files below they are not freed here.
            LIBMTP_Get_Storage(m_Device, LIBMTP_STORAGE_SORTBY_NOTSORTED);
            for (LIBMTP_devicestorage_t* storage = m_Device->storage; storage != nullptr; storage = storage->next)
                ids.push_back(AddStorage(*storage, parentId));
        } else if (const auto known = m_Known.find(parentId); known != m_Known.end() && known->second.container) {
            const Known parent = known->second;
            // Returns one level only. For a storage the item is LIBMTP_FILES_AND_FOLDERS_ROOT, so
            // the same call serves the top of a storage and the inside of a folder.
            LIBMTP_file_t* files = LIBMTP_Get_Files_And_Folders(m_Device, parent.storage, parent.item);
            while (files != nullptr) {
                ids.push_back(AddFile(*files, parentId));
                // The link is read before the node is destroyed, since destroying frees this node
                // alone and its next pointer with it. AddFile has copied the name and numbers by
                // then.
                LIBMTP_file_t* next = files->next;
                LIBMTP_destroy_file_t(files);
                files = next;
            }
        }
        return std::make_unique<ListEnumerator>(std::move(ids));
    }

private:
    // What a listing recorded of one object: the properties handed out later, and the storage and
    // item numbers that libmtp needs to list its children.
    struct Known {
        PortableProperties properties;
        std::uint32_t storage = 0;
        std::uint32_t item = 0;
        // True for storages and folders, and decides whether Children asks the device.
        // WPObject::IsContainer is narrower and is false for a folder.
        bool container = false;
    };

    PortableProperties DeviceProperties()
    {
        // Each getter returns a string the caller must free, hence TakeText. A value the device
        // does not supply is stored as an empty string, so reading it gives "" and not "<not
        // found>".
        return {{PortableKey::ObjectId, std::string(WPDevObject::kId)},
                {PortableKey::ObjectName, TakeText(LIBMTP_Get_Friendlyname(m_Device))},
                {PortableKey::FriendlyName, TakeText(LIBMTP_Get_Friendlyname(m_Device))},
                {PortableKey::Manufacturer, TakeText(LIBMTP_Get_Manufacturername(m_Device))},
                {PortableKey::Model, TakeText(LIBMTP_Get_Modelname(m_Device))},
                {PortableKey::SerialNumber, TakeText(LIBMTP_Get_Serialnumber(m_Device))},
                {PortableKey::FirmwareVersion, TakeText(LIBMTP_Get_Deviceversion(m_Device))},
                {PortableKey::ContentType, PortableContentType::FunctionalObject},
                {PortableKey::FunctionalCategory, PortableCategory::Device}};
    }

    // Records a storage as a functional object, which makes WPObject::GetName read its ObjectName;
    // a storage has no original file name.
    std::string AddStorage(const LIBMTP_devicestorage_t& storage, const std::string& parentId)
    {
        // Eight hexadecimal digits, so storage 0x00010001 becomes "S00010001". The leading letter
        // keeps storage and item numbers from colliding as keys of m_Known.
        const std::string id = text::Format("S%08X", storage.id);
        // The volume identifier is used only when the description pointer is null; an empty
        // description is kept as it is.
        const char* name =
            storage.StorageDescription != nullptr ? storage.StorageDescription : storage.VolumeIdentifier;
        // Assigned rather than inserted, so listing the storages again replaces what was known
        // before.
        m_Known[id] = {{{PortableKey::ObjectId, id},
                        {PortableKey::ParentId, parentId},
                        {PortableKey::ObjectName, std::string(name != nullptr ? name : "")},
                        {PortableKey::ContentType, PortableContentType::FunctionalObject},
                        {PortableKey::FunctionalCategory, PortableCategory::Storage}},
                       storage.id,
                       LIBMTP_FILES_AND_FOLDERS_ROOT,
                       true};
        return id;
    }

    // Records a file or folder under its decimal item number, for example "O42", and returns that
    // id. The strings are copied, so the caller may destroy the file afterwards.
    std::string AddFile(const LIBMTP_file_t& file, const std::string& parentId)
    {
        const std::string id = text::Format("O%u", file.item_id);
        PortableProperties properties = {
            {PortableKey::ObjectId, id},
            {PortableKey::ParentId, parentId},
            {PortableKey::ObjectName, std::string(file.filename != nullptr ? file.filename : "")},
            {PortableKey::OriginalFileName, std::string(file.filename != nullptr ? file.filename : "")},
            {PortableKey::Size, static_cast<std::int64_t>(file.filesize)}};
        // A file type without a row leaves both keys out, and the type names then read "<not
        // found>". LIBMTP_FILETYPE_UNKNOWN has a row that maps to Other, which reads "<unknown>".
        for (const MtpType& type : kMtpTypes)
            if (type.type == file.filetype) {
                properties[PortableKey::ContentType] = type.content;
                properties[PortableKey::Format] = type.format;
            }
        // The properties are moved away here, so they must be complete by this point. Only a
        // folder is marked as a container.
        m_Known[id] = {std::move(properties), file.storage_id, file.item_id, file.filetype == LIBMTP_FILETYPE_FOLDER};
        return id;
    }

    LIBMTP_mtpdevice_t* m_Device;
    // Filled by Children and read by Properties; it grows as the tree is walked and lives as long
    // as the opened device.
    std::map<std::string, Known> m_Known;
};

// Keeps the raw device array of the latest detection, because Open takes an index into it. Listing
// again replaces the array, so indexes from an earlier list no longer apply.
class MtpBackend : public PortableBackend {
public:
    ~MtpBackend() override { std::free(m_Raw); }

    std::vector<PortableDeviceInfo> ListDevices() override
    {
        static std::once_flag started;
        // libmtp must be initialised before its other functions are used, and once per process is
        // enough even with several backends.
        std::call_once(started, [] { LIBMTP_Init(); });
        // The array of the previous detection belongs to the caller of libmtp. Pointer and count
        // are reset together so that a failed detection leaves no old entries for Open to reach.
        std::free(m_Raw);
        m_Raw = nullptr;
        m_Count = 0;
        // Having no device attached is also reported as an error code, so it ends up as an empty
        // list just like a real failure.
        if (LIBMTP_Detect_Raw_Devices(&m_Raw, &m_Count) != LIBMTP_ERROR_NONE)
            m_Count = 0;
        std::vector<PortableDeviceInfo> devices;
        for (const LIBMTP_raw_device_t& raw : std::span(m_Raw, static_cast<std::size_t>(m_Count))) {
            const LIBMTP_device_entry_t& entry = raw.device_entry;
            // A vendor missing from libmtp's table is shown by its USB number in four hexadecimal
            // digits: 0x00AB gives "00AB". The product is treated the same way.
            const std::string vendor = entry.vendor != nullptr ? entry.vendor : text::Format("%04X", entry.vendor_id);
            const std::string product =
                entry.product != nullptr ? entry.product : text::Format("%04X", entry.product_id);
            // Friendly name, description and manufacturer, in that order. Devices are not opened
            // for the listing, so this friendly name is built from the table and may differ from
            // the one DeviceProperties reads.
            devices.push_back({vendor + " " + product, product, vendor});
        }
        return devices;
    }

    std::unique_ptr<PortableContent> Open(std::size_t index) override
    {
        // The count is 0 until ListDevices has run, so an earlier call returns nothing instead of
        // reading a null array.
        if (index >= static_cast<std::size_t>(m_Count))
            return nullptr;
        // Opened uncached because LIBMTP_Get_Files_And_Folders, which Children relies on, works
        // only on a device opened this way.
        LIBMTP_mtpdevice_t* device = LIBMTP_Open_Raw_Device_Uncached(&m_Raw[index]);
        if (device == nullptr)
            return nullptr;
        return std::make_unique<MtpContent>(device);
    }

private:
    LIBMTP_raw_device_t* m_Raw = nullptr;
    int m_Count = 0;
};

// Adds a line for each child and its descendants, depth first. The parent is taken as a WPObjBase
// so that the iterator below is built to list its children; a WPIterator parameter would select
// the copy constructor instead, which is deleted.
void AppendTree(std::string& report, const WPObjBase& parent, int depth)
{
    constexpr int kLevels = 3;
    // Checked before the iterator is made, since making one already lists the children on the
    // device. Depths 1 to 3 are printed, and the call with 4 returns at once.
    if (depth > kLevels)
        return;
    for (WPIterator child(parent); child.Next();) {
        // The indent is 6, 8 and 10 spaces for depths 1, 2 and 3, below the root line that the
        // report indents by 4.
        report += text::Format("%s%s : %s\r\n", std::string(static_cast<std::size_t>(4 + 2 * depth), ' '),
                               child.GetPath(), child.GetContentTypeName());
        // Runs for files too, without asking IsContainer, because that is false for folders; a
        // file simply has no children.
        AppendTree(report, child, depth + 1);
    }
}

}  // namespace

std::shared_ptr<PortableBackend> LibmtpBackend()
{
    return std::make_shared<MtpBackend>();
}

// ---- WPDeviceMgr

WPDeviceMgr::WPDeviceMgr(std::shared_ptr<PortableBackend> backend) : m_Backend(std::move(backend))
{
    // Without a backend the list stays empty, so WPDevice::Open rejects each index before
    // Backend() would dereference the null pointer.
    if (!m_Backend)
        return;
    m_Devices = m_Backend->ListDevices();
    // Cutting off the tail keeps the remaining indexes equal to the backend's own, which Open
    // depends on.
    if (m_Devices.size() > kMaxDevices)
        m_Devices.resize(kMaxDevices);
}

// The one range check behind the three getters. The pointer stays valid because the list does not
// change after construction.
const PortableDeviceInfo* WPDeviceMgr::Info(int index) const
{
    return index >= 0 && index < GetCount() ? &m_Devices[static_cast<std::size_t>(index)] : nullptr;
}

std::string WPDeviceMgr::GetFriendlyName(int index) const
{
    const PortableDeviceInfo* info = Info(index);
    return info != nullptr ? info->friendlyName : "<error>";
}

std::string WPDeviceMgr::GetDescription(int index) const
{
    const PortableDeviceInfo* info = Info(index);
    return info != nullptr ? info->description : "<error>";
}

std::string WPDeviceMgr::GetManufacturer(int index) const
{
    const PortableDeviceInfo* info = Info(index);
    return info != nullptr ? info->manufacturer : "<error>";
}

// ---- WPDevice

bool WPDevice::Open(int index)
{
    // The previous content is dropped first, so its device is released before the next is opened
    // and a failed call leaves this object closed.
    m_Content.reset();
    if (index < 0 || index >= m_Manager.GetCount())
        return false;
    m_Content = m_Manager.Backend().Open(static_cast<std::size_t>(index));
    return m_Content != nullptr;
}

// ---- Objects

template <typename T> const T* WPObjBase::Find(PortableKey key) const
{
    const auto found = m_Properties.find(key);
    // Null both when the key is missing and when the value has another type: asking for Size as a
    // string gives "<not found>" though a number is stored. The pointer lasts until the properties
    // are fetched again or cleared.
    return found != m_Properties.end() ? std::get_if<T>(&found->second) : nullptr;
}

std::string WPObjBase::GetString(PortableKey key) const
{
    const std::string* value = Find<std::string>(key);
    return value != nullptr ? *value : kNotFound;
}

bool WPObjBase::GetBool(PortableKey key) const
{
    const bool* value = Find<bool>(key);
    return value != nullptr && *value;
}

std::int64_t WPObjBase::GetSignedInt(PortableKey key) const
{
    const std::int64_t* value = Find<std::int64_t>(key);
    return value != nullptr ? *value : -1;
}

std::string WPObjBase::GetCategoryName() const
{
    return NameOf(Find<PortableCategory>(PortableKey::FunctionalCategory), kCategoryNames);
}

std::string WPObjBase::GetContentTypeName() const
{
    return NameOf(Find<PortableContentType>(PortableKey::ContentType), kContentTypeNames);
}

std::string WPObjBase::GetFormatName() const
{
    return NameOf(Find<PortableFormat>(PortableKey::Format), kFormatNames);
}

// A folder gives false here even though it can have children, so this must not be used to decide
// whether to descend.
bool WPObject::IsContainer() const
{
    const PortableContentType* type = Find<PortableContentType>(PortableKey::ContentType);
    return type != nullptr && *type == PortableContentType::FunctionalObject;
}

std::string WPObject::GetName() const
{
    return GetString(IsContainer() ? PortableKey::ObjectName : PortableKey::OriginalFileName);
}

// The base fetches the parent's own properties, and the path and child list are taken now. The
// parent is not referred to afterwards, so it may be a temporary, but the device must stay open
// while iterating.
WPIterator::WPIterator(const WPObjBase& parent)
    : WPObject(parent.GetDevice(), parent.GetId()), m_ParentPath(parent.GetPath()),
      m_Children(m_Device.Content().Children(parent.GetId()))
{
}

bool WPIterator::Next()
{
    // Both numbers start at 0, so the first call fetches a batch. With 25 children the batches
    // hold 10, 10 and 5, and the 26th call receives the empty one.
    if (m_Position == m_Batch.size()) {
        m_Batch = m_Children->Next(kBatch);
        m_Position = 0;
    }
    // At the end the id and properties are cleared, so the object no longer describes the last
    // child.
    if (m_Batch.empty()) {
        m_Id.clear();
        m_Properties.clear();
        return false;
    }
    m_Id = std::move(m_Batch[m_Position++]);
    // Properties are fetched for one child at a time, when it is reached, and not for the whole
    // batch.
    Fetch(m_Id);
    return true;
}

// The parent's path was saved at construction, so nested iterators build up the full path:
// "Phone", then "Phone\Internal", then "Phone\Internal\Music".
std::string WPIterator::GetPath() const
{
    return text::Format("%s\\%s", m_ParentPath, GetName());
}

std::string PortableDeviceReport(WPDeviceMgr& manager)
{
    std::string report = text::Format("\r\n%d portable device(s) found on the system\r\n", manager.GetCount());
    for (int index = 0; index < manager.GetCount(); ++index) {
        report += text::Format("  [%d] %s, %s, %s\r\n", index, manager.GetFriendlyName(index),
                               manager.GetManufacturer(index), manager.GetDescription(index));
        // Made anew in each round, so one device is closed before the next is opened.
        WPDevice device(manager);
        // A device that cannot be opened keeps its line in the list and just has no tree below it.
        if (!device.Open(index))
            continue;
        const WPDevObject root(device);
        report += text::Format("    %s : %s\r\n", root.GetPath(), root.GetContentTypeName());
        AppendTree(report, root, 1);
    }
    return report;
}
