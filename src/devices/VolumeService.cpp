/*
 * Looks up a drive by device number in the object list UDisks2 publishes on D-Bus, then mounts a
 * file system on it, or unmounts what is mounted and powers the drive off. Mount and Eject follow
 * one path: open a Connection, check Failure before calling, read the objects with Blocks, narrow
 * them with DriveBlocks, then send the method calls. The list is fetched anew for each request, so
 * no mount state is kept between them. Replies are read through a cursor inside the message, so
 * the reading helpers must leave what they enter, and skip what they do not want, in strict order.
 */
#include "devices/VolumeService.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kRoot = "/org/freedesktop/UDisks2";
constexpr std::string_view kBlock = "org.freedesktop.UDisks2.Block";
constexpr std::string_view kFilesystem = "org.freedesktop.UDisks2.Filesystem";
constexpr const char* kDrive = "org.freedesktop.UDisks2.Drive";
constexpr const char* kNoUserInteraction = "auth.no_user_interaction";

// The overloads let one deleter serve both handle types. Closing the bus flushes queued messages
// before the last reference is dropped.
struct BusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using BusPtr = std::unique_ptr<sd_bus, BusDeleter>;
using MessagePtr = std::unique_ptr<sd_bus_message, BusDeleter>;

// An sd-bus error that frees itself.
struct BusError {
    // sd-bus may allocate the name and message when it fills this in, so callers copy both strings
    // out before the object goes out of scope.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~BusError() { sd_bus_error_free(&error); }
};

// sd-bus reports failure as a negative errno, so the sign is turned before the lookup: -13 becomes
// strerror(13), "Permission denied". The name field then holds the text of what, not a D-Bus error
// name.
VolumeError SystemError(std::string_view what, int result)
{
    return {std::string(what), std::strerror(-result)};
}

// What the service reports of one block device.
struct BlockObject {
    std::string path;
    dev_t device = 0;
    std::string drive;
    bool filesystem = false;
    std::vector<std::string> mountPoints;
};

// Enters a variant holding contents; skips it and answers false when it holds something else.
bool EnterVariant(sd_bus_message* reply, const char* contents)
{
    char type = 0;
    const char* held = nullptr;
    // Peeking gives the signature inside the variant without moving the cursor. On a mismatch the
    // variant is skipped here, so a caller that gets false must not skip it again; one that gets
    // true must exit the container after reading.
    if (sd_bus_message_peek_type(reply, &type, &held) <= 0 || type != 'v' || held == nullptr ||
        std::strcmp(held, contents) != 0) {
        sd_bus_message_skip(reply, "v");
        return false;
    }
    return sd_bus_message_enter_container(reply, 'v', contents) > 0;
}

void ReadBlockProperty(sd_bus_message* reply, std::string_view name, BlockObject& block)
{
    if (name == "DeviceNumber" && EnterVariant(reply, "t")) {
        std::uint64_t number = 0;
        sd_bus_message_read(reply, "t", &number);
        block.device = static_cast<dev_t>(number);
        sd_bus_message_exit_container(reply);
    } else if (name == "Drive" && EnterVariant(reply, "o")) {
        const char* drive = nullptr;
        if (sd_bus_message_read(reply, "o", &drive) > 0)
            block.drive = drive;
        sd_bus_message_exit_container(reply);
    } else if (name != "DeviceNumber" && name != "Drive") {
        // The two known names are excluded because EnterVariant has already skipped their value
        // when its type was wrong. A second skip would run past the end of this dictionary entry.
        sd_bus_message_skip(reply, "v");
    }
}

void ReadFilesystemProperty(sd_bus_message* reply, std::string_view name, BlockObject& block)
{
    if (name != "MountPoints") {
        sd_bus_message_skip(reply, "v");
        return;
    }
    // Mount points come as an array of byte arrays, since a Linux path need not be the valid UTF-8
    // that a D-Bus string requires.
    if (!EnterVariant(reply, "aay"))
        return;
    if (sd_bus_message_enter_container(reply, 'a', "ay") > 0) {
        const void* bytes = nullptr;
        std::size_t size = 0;
        while (sd_bus_message_read_array(reply, 'y', &bytes, &size) > 0) {
            // The bytes belong to the message, so they are copied into a string that outlives it.
            std::string point(static_cast<const char*>(bytes), size);
            // The service sends each path with its terminating zero.
            while (!point.empty() && point.back() == '\0')
                point.pop_back();
            block.mountPoints.push_back(std::move(point));
        }
        sd_bus_message_exit_container(reply);
    }
    sd_bus_message_exit_container(reply);
}

// One object of GetManagedObjects: "oa{sa{sv}}", entered.
std::optional<BlockObject> ReadObject(sd_bus_message* reply)
{
    // An object that is not a block device, such as a drive, gives nothing, but only after all its
    // interfaces are read. The cursor then stands at the end of the entry, where the caller can
    // exit it.
    const char* path = nullptr;
    if (sd_bus_message_read(reply, "o", &path) <= 0)
        return std::nullopt;
    BlockObject block;
    block.path = path;
    bool isBlock = false;
    sd_bus_message_enter_container(reply, 'a', "{sa{sv}}");
    while (sd_bus_message_enter_container(reply, 'e', "sa{sv}") > 0) {
        const char* interfaceName = nullptr;
        sd_bus_message_read(reply, "s", &interfaceName);
        const std::string_view interface = interfaceName != nullptr ? interfaceName : "";
        // An object carries several interfaces in no promised order, so both marks accumulate over
        // the loop instead of being set by the last one seen.
        isBlock = isBlock || interface == kBlock;
        block.filesystem = block.filesystem || interface == kFilesystem;
        sd_bus_message_enter_container(reply, 'a', "{sv}");
        while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
            const char* name = nullptr;
            sd_bus_message_read(reply, "s", &name);
            if (interface == kBlock)
                ReadBlockProperty(reply, name, block);
            else if (interface == kFilesystem)
                ReadFilesystemProperty(reply, name, block);
            else
                sd_bus_message_skip(reply, "v");
            sd_bus_message_exit_container(reply);
        }
        // Leaves the property array first, then the interface entry around it; containers close
        // from the inside out.
        sd_bus_message_exit_container(reply);
        sd_bus_message_exit_container(reply);
    }
    sd_bus_message_exit_container(reply);
    if (!isBlock)
        return std::nullopt;
    return block;
}

// One connection for one call.
class Connection {
public:
    Connection(const std::string& address, std::chrono::milliseconds timeout) : m_timeout(timeout)
    {
        sd_bus* bus = nullptr;
        if (address.empty()) {
            m_result = sd_bus_open_system(&bus);
        } else if ((m_result = sd_bus_new(&bus)) >= 0) {
            sd_bus_set_address(bus, address.c_str());
            // A bus built by hand must be told that a message bus, not a single peer, is at the
            // other end. sd_bus_start then sends the Hello call that has to come before any other.
            sd_bus_set_bus_client(bus, 1);
            m_result = sd_bus_start(bus);
        }
        // Ownership is taken even when starting failed, so the handle is released either way and
        // Failure reports m_result.
        m_bus.reset(bus);
    }

    std::optional<VolumeError> Failure() const
    {
        if (m_result < 0)
            return SystemError("Cannot reach the system bus", m_result);
        return std::nullopt;
    }

    // Calls a method of the service with no arguments, or with the options that forbid asking
    // the user; the reply, or the refusal.
    std::optional<VolumeError> Call(const char* path, const char* interface, const char* method, bool options,
                                    MessagePtr& reply)
    {
        sd_bus_message* call = nullptr;
        int result = sd_bus_message_new_method_call(m_bus.get(), &call, kService, path, interface, method);
        // Owns the request before anything is appended, so each return below releases it.
        const MessagePtr request(call);
        // Builds a dictionary of one entry: the count 1, the key, then a variant of type "b"
        // holding true.
        if (result >= 0 && options)
            result = sd_bus_message_append(call, "a{sv}", 1, kNoUserInteraction, "b", 1);
        if (result < 0)
            return SystemError(method, result);
        BusError error;
        sd_bus_message* answer = nullptr;
        // sd_bus_call takes microseconds: the default 25 s is 25000 ms, which becomes 25000000.
        const auto usec = static_cast<std::uint64_t>(m_timeout.count()) * 1000U;
        result = sd_bus_call(m_bus.get(), call, usec, &error.error, &answer);
        reply.reset(answer);
        if (result < 0) {
            // A filled error keeps its D-Bus name, so callers can tell one refusal from another;
            // without one, only the errno is left to report.
            if (sd_bus_error_is_set(&error.error))
                return VolumeError{error.error.name, error.error.message != nullptr ? error.error.message : ""};
            return SystemError(method, result);
        }
        return std::nullopt;
    }

    // The block devices the service knows.
    std::optional<VolumeError> Blocks(std::vector<BlockObject>& blocks)
    {
        MessagePtr reply;
        if (auto error = Call(kRoot, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", false, reply))
            return error;
        // A borrowed pointer: reply keeps the message alive while the objects are read, and each
        // BlockObject holds its own copies.
        sd_bus_message* message = reply.get();
        if (sd_bus_message_enter_container(message, 'a', "{oa{sa{sv}}}") <= 0)
            return VolumeError{"org.freedesktop.DBus.Error.InvalidSignature", "unexpected reply to GetManagedObjects"};
        while (sd_bus_message_enter_container(message, 'e', "oa{sa{sv}}") > 0) {
            if (std::optional<BlockObject> block = ReadObject(message))
                blocks.push_back(std::move(*block));
            sd_bus_message_exit_container(message);
        }
        return std::nullopt;
    }

private:
    BusPtr m_bus;
    int m_result = 0;
    std::chrono::milliseconds m_timeout;
};

// The blocks of the drive that holds device, the block of device itself first.
std::vector<BlockObject> DriveBlocks(const std::vector<BlockObject>& blocks, dev_t device)
{
    const auto own = std::ranges::find(blocks, device, &BlockObject::device);
    if (own == blocks.end())
        return {};
    std::vector<BlockObject> members{*own};
    // UDisks2 gives "/" as the drive of a block that has none. Grouping by it would join unrelated
    // devices, so such a block stands alone.
    if (own->drive.empty() || own->drive == "/")
        return members;
    for (const BlockObject& block : blocks)
        if (block.drive == own->drive && block.path != own->path)
            members.push_back(block);
    return members;
}

VolumeError UnknownDevice()
{
    return {"org.freedesktop.UDisks2.Error.NotFound", "The disk service does not know the device"};
}

}  // namespace

VolumeService& VolumeService::Fallback()
{
    // Built on the first call and kept until the program ends. Building it only stores the address
    // and time-out; the bus is first contacted by Mount or Eject.
    static UDisks2Volumes system;
    return system;
}

UDisks2Volumes::UDisks2Volumes(std::string address, std::chrono::milliseconds timeout)
    : m_address(std::move(address)), m_timeout(timeout)
{
}

MountResult UDisks2Volumes::Mount(dev_t device)
{
    Connection bus(m_address, m_timeout);
    if (auto error = bus.Failure())
        return {{}, error};
    std::vector<BlockObject> blocks;
    if (auto error = bus.Blocks(blocks))
        return {{}, error};
    const std::vector<BlockObject> members = DriveBlocks(blocks, device);
    if (members.empty())
        return {{}, UnknownDevice()};
    // An existing mount is preferred to making a new one. The block of device comes first in
    // members, so its own mount point wins over that of another partition of the drive.
    for (const BlockObject& block : members)
        if (block.filesystem && !block.mountPoints.empty())
            return {block.mountPoints.front(), std::nullopt};
    // Given a whole disk that is only a partition table, the search passes over it and takes the
    // first listed partition with a file system.
    const auto filesystem = std::ranges::find(members, true, &BlockObject::filesystem);
    if (filesystem == members.end())
        return {{}, VolumeError{"org.freedesktop.UDisks2.Error.NotSupported", "No file system on the disk"}};
    MessagePtr reply;
    // Passing data() as a C string works because kFilesystem views a whole literal, which ends in
    // a zero.
    if (auto error = bus.Call(filesystem->path.c_str(), kFilesystem.data(), "Mount", true, reply))
        return {{}, error};
    const char* mountPoint = nullptr;
    if (sd_bus_message_read(reply.get(), "s", &mountPoint) <= 0 || mountPoint == nullptr)
        return {{}, VolumeError{"org.freedesktop.DBus.Error.InvalidSignature", "unexpected reply to Mount"}};
    // The text lies inside reply; the result copies it before reply is released.
    return {mountPoint, std::nullopt};
}

std::optional<VolumeError> UDisks2Volumes::Eject(dev_t device)
{
    Connection bus(m_address, m_timeout);
    if (auto error = bus.Failure())
        return error;
    std::vector<BlockObject> blocks;
    if (auto error = bus.Blocks(blocks))
        return error;
    const std::vector<BlockObject> members = DriveBlocks(blocks, device);
    if (members.empty())
        return UnknownDevice();
    // Everything is unmounted before the power goes. The first refusal ends the call, so PowerOff
    // is not sent, while file systems unmounted earlier in the loop stay unmounted.
    for (const BlockObject& block : members) {
        MessagePtr reply;
        if (block.filesystem && !block.mountPoints.empty())
            if (auto error = bus.Call(block.path.c_str(), kFilesystem.data(), "Unmount", true, reply))
                return error;
    }
    // DriveBlocks puts the block of device first and adds only blocks with the same drive, so the
    // front one speaks for all.
    const std::string& drive = members.front().drive;
    if (drive.empty() || drive == "/")
        return VolumeError{"org.freedesktop.UDisks2.Error.NotSupported", "The disk has no drive to power off"};
    MessagePtr reply;
    return bus.Call(drive.c_str(), kDrive, "PowerOff", true, reply);
}
