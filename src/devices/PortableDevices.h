#pragma once
// Portable (media-transfer) devices and their object trees: the devices present, one opened,
// and its objects (the device object, functional objects such as a storage, their folders and
// files) with names, paths and type names. The port form's device report uses them.
//
// The classes work over a backend: libmtp in the program, a fake in tests.
//
//     WPDeviceMgr manager;
//     WPDevice device(manager);
//     if (device.Open(0))
//         for (WPIterator child(WPDevObject(device)); child.Next();)
//             use(child.GetPath(), child.GetContentTypeName());
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Functional categories of an object.
enum class PortableCategory {
    Device,
    Storage,
    StillImageCapture,
    AudioCapture,
    VideoCapture,
    Sms,
    RenderingInformation,
    NetworkConfiguration,
    All,
    Other,  // reported by the device, without a name here
};

enum class PortableContentType {
    FunctionalObject,
    Folder,
    Image,
    Document,
    Contact,
    ContactGroup,
    Audio,
    Video,
    Television,
    Playlist,
    MixedContentAlbum,
    AudioAlbum,
    ImageAlbum,
    VideoAlbum,
    Memo,
    Email,
    Appointment,
    Task,
    Program,
    GenericFile,
    Calendar,
    GenericMessage,
    NetworkAssociation,
    Certificate,
    WirelessProfile,
    MediaCast,
    Section,
    Unspecified,
    All,
    Other,
};

enum class PortableFormat {
    PropertiesOnly,
    Unspecified,
    Script,
    Executable,
    Text,
    Html,
    Dpof,
    Aiff,
    Wave,
    Mp3,
    Avi,
    Mpeg,
    Asf,
    Exif,
    Tiffep,
    Flashpix,
    Bmp,
    Ciff,
    Gif,
    Jfif,
    Pcd,
    Pict,
    Png,
    Tiff,
    Tiffit,
    Jp2,
    Jpx,
    WindowsImageFormat,
    Wma,
    Wmv,
    WplPlaylist,
    M3uPlaylist,
    MplPlaylist,
    AsxPlaylist,
    PlsPlaylist,
    AbstractContactGroup,
    AbstractMediaCast,
    VCalendar1,
    ICalendar,
    AbstractContact,
    VCard2,
    VCard3,
    Icon,
    Xml,
    Aac,
    Audible,
    Flac,
    Ogg,
    Mp4,
    M4a,
    Mp2,
    MicrosoftWord,
    MhtCompiledHtml,
    MicrosoftExcel,
    MicrosoftPowerpoint,
    NetworkAssociation,
    X509V3Certificate,
    MicrosoftWfc,
    ThreeGp,
    ThreeGpa,
    All,
    Other,
};

// The properties the backend reports of an object.
enum class PortableKey {
    ObjectId,
    ParentId,
    ObjectName,
    OriginalFileName,
    ContentType,
    Format,
    FunctionalCategory,
    Size,
    Hidden,
    Manufacturer,
    Model,
    SerialNumber,
    FirmwareVersion,
    FriendlyName,
    PowerLevel,
};
using PortableValue =
    std::variant<std::string, bool, std::int64_t, PortableCategory, PortableContentType, PortableFormat>;
using PortableProperties = std::map<PortableKey, PortableValue>;

// The children of an object, delivered in batches.
class PortableEnumerator {
public:
    virtual ~PortableEnumerator() = default;
    // Up to count more child ids; none at the end.
    virtual std::vector<std::string> Next(std::size_t count) = 0;
};

// An opened device's objects; "DEVICE" is the device object.
class PortableContent {
public:
    virtual ~PortableContent() = default;
    virtual PortableProperties Properties(const std::string& objectId) = 0;
    virtual std::unique_ptr<PortableEnumerator> Children(const std::string& parentId) = 0;
};

struct PortableDeviceInfo {
    std::string friendlyName;
    std::string description;
    std::string manufacturer;
};

class PortableBackend {
public:
    virtual ~PortableBackend() = default;
    virtual std::vector<PortableDeviceInfo> ListDevices() = 0;
    // Nothing when the device cannot be opened.
    virtual std::unique_ptr<PortableContent> Open(std::size_t index) = 0;
};

// The devices libmtp finds on the USB buses.
std::shared_ptr<PortableBackend> LibmtpBackend();

// The portable devices present, listed once at construction.
class WPDeviceMgr {
public:
    explicit WPDeviceMgr(std::shared_ptr<PortableBackend> backend = LibmtpBackend());

    int GetCount() const { return static_cast<int>(m_Devices.size()); }
    // "<error>" for an index outside the list.
    std::string GetFriendlyName(int index) const;
    std::string GetDescription(int index) const;
    std::string GetManufacturer(int index) const;
    PortableBackend& Backend() { return *m_Backend; }

private:
    static constexpr std::size_t kMaxDevices = 100;
    const PortableDeviceInfo* Info(int index) const;

    std::shared_ptr<PortableBackend> m_Backend;
    std::vector<PortableDeviceInfo> m_Devices;
};

// One device of a manager, opened for its content.
class WPDevice {
public:
    explicit WPDevice(WPDeviceMgr& manager) : m_Manager(manager) {}
    // False when the device cannot be opened.
    bool Open(int index);
    bool IsOpen() const { return m_Content != nullptr; }
    // The opened content; only while open.
    PortableContent& Content() { return *m_Content; }

private:
    WPDeviceMgr& m_Manager;
    std::unique_ptr<PortableContent> m_Content;
};

// An object's properties, fetched when the object is made or moved.
class WPObjBase {
public:
    virtual ~WPObjBase() = default;
    virtual std::string GetId() const = 0;
    virtual bool IsContainer() const = 0;
    // The object-name property.
    virtual std::string GetName() const { return GetString(PortableKey::ObjectName); }
    virtual std::string GetPath() const { return GetName(); }

    // "<not found>" when missing.
    std::string GetString(PortableKey key) const;
    // false when missing.
    bool GetBool(PortableKey key) const;
    // -1 when missing.
    std::int64_t GetSignedInt(PortableKey key) const;
    // The type names; "<not found>" when missing, "<unknown>" for a value without a name.
    std::string GetCategoryName() const;
    std::string GetContentTypeName() const;
    std::string GetFormatName() const;

    WPDevice& GetDevice() const { return m_Device; }

protected:
    explicit WPObjBase(WPDevice& device) : m_Device(device) {}
    void Fetch(const std::string& id) { m_Properties = m_Device.Content().Properties(id); }
    template <typename T> const T* Find(PortableKey key) const;

    WPDevice& m_Device;
    PortableProperties m_Properties;
};

class WPObject : public WPObjBase {
public:
    WPObject(WPDevice& device, std::string id) : WPObjBase(device), m_Id(std::move(id)) { Fetch(m_Id); }
    std::string GetId() const override { return m_Id; }
    // A functional object (a storage) holds others.
    bool IsContainer() const override;
    // A functional object's object name, any other object's original file name.
    std::string GetName() const override;

protected:
    std::string m_Id;
};

class WPDevObject : public WPObjBase {
public:
    static constexpr const char* kId = "DEVICE";
    explicit WPDevObject(WPDevice& device) : WPObjBase(device) { Fetch(kId); }
    std::string GetId() const override { return kId; }
    bool IsContainer() const override { return true; }
};

// The children of an object, one at a time; starts on the parent itself.
class WPIterator : public WPObject {
public:
    static constexpr std::size_t kBatch = 10;

    explicit WPIterator(const WPObjBase& parent);
    // Moves to the next child; false when there are no more.
    bool Next();
    // "<parent path>\<name>".
    std::string GetPath() const override;

private:
    std::string m_ParentPath;
    std::unique_ptr<PortableEnumerator> m_Children;
    std::vector<std::string> m_Batch;
    std::size_t m_Position = 0;
};

// The device list, and for each device that opens its objects three levels deep, as
// "\r\n%d portable device(s) found on the system\r\n" and indented "path : content type" lines.
std::string PortableDeviceReport(WPDeviceMgr& manager);
