/*
 * Exchanges Garmin packets over USB, with libusb behind a small transport interface.
 * OpenLibusbGarmin finds the device by its sysfs path and returns a transport that owns the libusb
 * context and handle; GarminUSB gets its transport from the opener it was given, starts a session
 * and then trades packets. WritePacket sends header and data in one bulk transfer, while
 * ReceiveFrame reads the interrupt endpoint until the unit announces bulk data, and the bulk
 * endpoint from then on. Open has to come before any packet call, and Close returns the object to
 * its unopened state.
 */
#include "gps/GarminUSB.h"

#include <libudev.h>
#include <libusb.h>

#include <algorithm>

#include "devices/DeviceMgr.h"
#include "file/Log.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace {

// How long one read or write may take; the unit answers a request well within it.
constexpr std::chrono::milliseconds kTransferWait{500};

// Reads from the last byte back, so {0x34, 0x12} gives 0x1234; an empty span gives 0, and four
// bytes are the most that fit.
std::uint32_t LittleEndian(std::span<const std::uint8_t> bytes)
{
    std::uint32_t value = 0;
    for (std::size_t k = bytes.size(); k-- > 0;)
        value = value << 8 | bytes[k];
    return value;
}

// Fills the whole span from the low byte up: 300 into four bytes gives 44, 1, 0, 0. What the span
// has no room for is lost.
void PutLittleEndian(std::span<std::uint8_t> bytes, std::uint32_t value)
{
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

[[noreturn]] void FailedToOpen(std::string_view reason)
{
    WriteLogFormat("Garmin USB: %s\r\n", reason);
    throw FileException("Failed to Open USB Port", 0);
}

// The bus number and address of the USB device at sysPath.
std::pair<int, int> BusAndAddress(const std::string& sysPath)
{
    const std::unique_ptr<udev, decltype(&udev_unref)> context(udev_new(), udev_unref);
    if (!context)
        FailedToOpen("no udev");
    const std::unique_ptr<udev_device, decltype(&udev_device_unref)> device(
        udev_device_new_from_syspath(context.get(), sysPath.c_str()), udev_device_unref);
    if (!device)
        FailedToOpen(sysPath + " is not present");
    const auto number = [&](const char* name) {
        const char* value = udev_device_get_sysattr_value(device.get(), name);
        // sysfs values end in a newline, hence the trim. A value that yields no number becomes -1,
        // which matches no device because libusb's bus numbers and addresses are unsigned bytes.
        return static_cast<int>(text::ParseInt(value != nullptr ? text::Trim(value) : "").value_or(-1));
    };
    return {number("busnum"), number("devnum")};
}

class LibusbGarmin : public GarminUsbTransport {
public:
    // An address of 0 means not found: endpoint 0 is the control endpoint and does not appear in
    // an interface's list.
    struct Endpoints {
        std::uint8_t interruptIn = 0;
        std::uint8_t bulkIn = 0;
        std::uint8_t bulkOut = 0;
        std::size_t bulkOutPacketSize = 0;
    };

    LibusbGarmin(libusb_context* context, libusb_device_handle* handle, const Endpoints& endpoints)
        : m_Context(context), m_Handle(handle), m_Endpoints(endpoints)
    {
    }
    ~LibusbGarmin() override
    {
        // The order matters: releasing the interface needs the open handle, and the handle has to
        // be closed before its context ends.
        libusb_release_interface(m_Handle, 0);
        libusb_close(m_Handle);  // gives the interface back to the kernel's driver
        libusb_exit(m_Context);
    }

    std::optional<std::size_t> ReadInterrupt(std::span<std::uint8_t> buffer,
                                             std::chrono::milliseconds deadline) override
    {
        return Read(libusb_interrupt_transfer, m_Endpoints.interruptIn, buffer, deadline);
    }
    std::optional<std::size_t> ReadBulk(std::span<std::uint8_t> buffer, std::chrono::milliseconds deadline) override
    {
        return Read(libusb_bulk_transfer, m_Endpoints.bulkIn, buffer, deadline);
    }
    bool WriteBulk(std::span<const std::uint8_t> data, std::chrono::milliseconds deadline) override
    {
        // A short transfer counts as a failure. An empty write succeeds with 0 bytes sent, which
        // the empty transfer at the end of WritePacket relies on.
        int sent = 0;
        // libusb does not write through the pointer of an outgoing transfer.
        const int result = libusb_bulk_transfer(m_Handle, m_Endpoints.bulkOut, const_cast<std::uint8_t*>(data.data()),
                                                static_cast<int>(data.size()), &sent, Timeout(deadline));
        return result == 0 && static_cast<std::size_t>(sent) == data.size();
    }
    std::size_t BulkOutPacketSize() const override { return m_Endpoints.bulkOutPacketSize; }

private:
    using Transfer = int (*)(libusb_device_handle*, unsigned char, unsigned char*, int, int*, unsigned int);

    // To libusb a timeout of 0 means no limit, so a deadline of 0 or less becomes 1 ms.
    static unsigned int Timeout(std::chrono::milliseconds deadline)
    {
        return static_cast<unsigned int>(std::max<long long>(1, deadline.count()));
    }

    // Shared by both kinds of read, as libusb's two transfer functions have the same signature. A
    // timeout is no failure: it returns the bytes that came before it, and a count of 0 ends up in
    // ReceiveFrame as silence.
    std::optional<std::size_t> Read(Transfer transfer, std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                                    std::chrono::milliseconds deadline)
    {
        int received = 0;
        const int result =
            transfer(m_Handle, endpoint, buffer.data(), static_cast<int>(buffer.size()), &received, Timeout(deadline));
        if (result != 0 && result != LIBUSB_ERROR_TIMEOUT)
            return std::nullopt;
        return static_cast<std::size_t>(received);
    }

    libusb_context* m_Context;
    libusb_device_handle* m_Handle;
    Endpoints m_Endpoints;
};

// The interrupt-in, bulk-in and bulk-out endpoints of interface 0; the bulk-out packet size is
// the endpoint's maximum packet size.
std::optional<LibusbGarmin::Endpoints> FindEndpoints(libusb_device* device)
{
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0)
        return std::nullopt;
    LibusbGarmin::Endpoints found;
    if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
        // Only the first alternate setting is looked at. Should it have several endpoints of one
        // kind, the last one counts.
        const libusb_interface_descriptor& setting = config->interface[0].altsetting[0];
        for (int k = 0; k < setting.bNumEndpoints; ++k) {
            const libusb_endpoint_descriptor& endpoint = setting.endpoint[k];
            const int type = endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
            const bool in = (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
            if (type == LIBUSB_TRANSFER_TYPE_INTERRUPT && in) {
                found.interruptIn = endpoint.bEndpointAddress;
            } else if (type == LIBUSB_TRANSFER_TYPE_BULK && in) {
                found.bulkIn = endpoint.bEndpointAddress;
            } else if (type == LIBUSB_TRANSFER_TYPE_BULK) {
                found.bulkOut = endpoint.bEndpointAddress;
                const int size = libusb_get_max_packet_size(device, endpoint.bEndpointAddress);
                // libusb gives a negative code on failure; the descriptor's own value is used
                // then.
                found.bulkOutPacketSize = size > 0 ? static_cast<std::size_t>(size) : endpoint.wMaxPacketSize;
            }
        }
    }
    libusb_free_config_descriptor(config);
    if (found.interruptIn == 0 || found.bulkIn == 0 || found.bulkOut == 0)
        return std::nullopt;
    return found;
}

}  // namespace

std::unique_ptr<GarminUsbTransport> OpenLibusbGarmin(const std::string& sysPath)
{
    DeviceMgr garmins(DeviceSelection::GarminUsb);
    bool present = false;
    while (!present && garmins.Next())
        present = garmins.GetNodeDevInst() == sysPath;
    if (!present)
        FailedToOpen(sysPath + " is no Garmin unit present");
    // Throws when the device has gone, so it runs before libusb starts, while there is nothing to
    // release.
    const auto [bus, address] = BusAndAddress(sysPath);
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0)
        FailedToOpen("libusb cannot start");
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    libusb_device* device = nullptr;
    for (ssize_t k = 0; k < count && device == nullptr; ++k)
        if (libusb_get_bus_number(list[k]) == bus && libusb_get_device_address(list[k]) == address)
            device = list[k];
    // From here a failure is noted instead of thrown, so that the list, the handle and the context
    // are released in one place before FailedToOpen throws.
    std::string problem;
    libusb_device_handle* handle = nullptr;
    std::optional<LibusbGarmin::Endpoints> endpoints;
    if (device == nullptr) {
        problem = text::Format("no device at bus %d address %d", bus, address);
    } else if (const int opened = libusb_open(device, &handle); opened != 0) {
        problem = text::Format("cannot open the device: %s", libusb_error_name(opened));
    } else if (endpoints = FindEndpoints(device); !endpoints) {
        problem = "the device has not the Garmin endpoints";
    } else {
        // Must come before the claim, which fails as busy while a kernel driver holds the
        // interface.
        libusb_set_auto_detach_kernel_driver(handle, 1);  // the garmin_gps serial driver
        if (const int claimed = libusb_claim_interface(handle, 0); claimed != 0)
            problem = text::Format("cannot claim the interface: %s", libusb_error_name(claimed));
    }
    // An open handle holds its own reference to the device, so the list's references can go;
    // device is not used after this.
    libusb_free_device_list(list, 1);
    if (!problem.empty()) {
        if (handle != nullptr)
            libusb_close(handle);
        libusb_exit(context);
        FailedToOpen(problem);
    }
    return std::make_unique<LibusbGarmin>(context, handle, *endpoints);
}

// ---- GarminUSB

GarminUSB::GarminUSB(bool safe, TransportOpener opener) : Garmin(safe), m_Opener(std::move(opener)) {}

GarminUSB::~GarminUSB() = default;

SpeedList GarminUSB::FillSpeedList(bool /*fast*/) const
{
    return {{{"480M", 480000000}}, 0};
}

bool GarminUSB::Open(const std::string& /*portName*/, bool quiet)
{
    // Drops an earlier session, so that reading starts on the interrupt endpoint again.
    Close();
    try {
        if (GetDevInst().empty())
            throw FileException("Failed to Open USB Port", 0);
        m_Transport = m_Opener(GetDevInst());
        // WritePacket tests this size, so it is set before the first packet goes out.
        m_BulkOutPacketSize = m_Transport->BulkOutPacketSize();
        WritePacket(kProtocolLayer, kStartSession, {});
        // A unit that never answers must not hold the row's port lock for ever.
        const double deadline = CurrentClock().Steady() + kStartWait;
        // Other packets and silent reads are passed over until the session starts. The deadline is
        // looked at after each of them, so the wait can run past it by the time one receive takes.
        for (Packet packet; !ReceiveFrame(packet, true) || packet.id != kSessionStarted;)
            if (CurrentClock().Steady() >= deadline)
                throw FileException("No response from GPS", 0);
        return true;
    } catch (const FileException& e) {
        Close();
        return ReportOpenFailure(e, quiet);
    }
}

void GarminUSB::Close()
{
    m_Transport.reset();
    m_BulkMode = false;
}

// Each transfer is given kTransferWait, so the requested times have no effect here.
bool GarminUSB::SetTimeouts(long /*readMs*/, long /*writeMs*/, long /*intervalMs*/, bool /*noThrow*/)
{
    return true;
}

GarminUsbTransport& GarminUSB::Transport(std::string_view what)
{
    if (!m_Transport)
        throw FileException(std::string(what) + " failed", EBADF);
    return *m_Transport;
}

void GarminUSB::SendPacket(std::uint8_t id, std::span<const std::uint8_t> data)
{
    WritePacket(kApplicationLayer, id, data);
}

void GarminUSB::WritePacket(std::uint8_t layer, std::uint8_t id, std::span<const std::uint8_t> data)
{
    if (data.size() > kMaxPacketData)
        throw FileException("Garmin packet too long", 0);
    // The layer is at 0, the id at 4 and 5 and the size at 8 to 11; the header's other bytes stay
    // 0 from the initialiser.
    std::array<std::uint8_t, kHeaderSize + kMaxPacketData> out{};
    out[0] = layer;
    PutLittleEndian(std::span(out).subspan(4, 2), id);
    PutLittleEndian(std::span(out).subspan(8, 4), static_cast<std::uint32_t>(data.size()));
    std::ranges::copy(data, out.begin() + kHeaderSize);
    // With 64-byte USB packets, a length of 128 needs the empty transfer below; one of 130 ends in
    // a 2-byte packet by itself.
    const std::size_t length = kHeaderSize + data.size();
    if (!Transport("USB Pkt Write").WriteBulk(std::span(out).first(length), kTransferWait))
        throw FileException("USB Pkt Write failed", 0);
    // The unit knows a transfer has ended from a short packet; a size of 0 leaves it unknown.
    if (m_BulkOutPacketSize != 0 && length % m_BulkOutPacketSize == 0 &&
        !Transport("USB Null Write").WriteBulk({}, kTransferWait))
        throw FileException("USB Null Write failed", 0);
}

// Joins the pieces of one packet; a piece shorter than kInterruptPiece, or an empty one, ends it.
// A packet that fills its last piece thus takes one more read that comes back empty, and a silent
// unit gives 0.
std::size_t GarminUSB::ReadInterruptPacket()
{
    std::size_t received = 0;
    for (;;) {
        if (received + kInterruptPiece > m_Buffer.size())
            throw FileException("Bad read size", 0);
        const std::optional<std::size_t> piece =
            Transport("USB Async Read")
                .ReadInterrupt(std::span(m_Buffer).subspan(received, kInterruptPiece), kTransferWait);
        if (!piece)
            throw FileException("USB Async Read failed", 0);
        received += *piece;
        if (*piece < kInterruptPiece)
            return received;
    }
}

std::size_t GarminUSB::ReadBulkPacket()
{
    const std::optional<std::size_t> received = Transport("USB Async Read").ReadBulk(m_Buffer, kTransferWait);
    if (!received)
        throw FileException("USB Async Read failed", 0);
    return *received;
}

bool GarminUSB::ReceiveFrame(Packet& packet, bool quiet)
{
    const std::span<const std::uint8_t> buffer(m_Buffer);
    std::size_t received = 0;
    // The announcement itself is not handed out: the bulk read in the same call replaces it in
    // m_Buffer. The mode then holds for later calls until Close clears it.
    if (!m_BulkMode) {
        received = ReadInterruptPacket();
        m_BulkMode = received >= kHeaderSize && buffer[0] == kProtocolLayer &&
                     LittleEndian(buffer.subspan(4, 2)) == kDataAvailable;
    }
    if (m_BulkMode)
        received = ReadBulkPacket();
    if (received == 0) {
        if (quiet)
            return false;
        throw FileException("No response from GPS", 0);
    }
    // Tested first, or the subtraction below would wrap around and let an oversized packet pass.
    if (received < kHeaderSize)
        throw FileException("Bad read size", 0);
    const std::uint32_t size = LittleEndian(buffer.subspan(8, 4));
    if (size > received - kHeaderSize)
        throw FileException("Bad read size", 0);
    packet.id = static_cast<std::uint16_t>(LittleEndian(buffer.subspan(4, 2)));
    packet.size = static_cast<std::uint16_t>(size);
    std::ranges::copy(buffer.subspan(kHeaderSize, size), packet.data.begin());
    return true;
}
