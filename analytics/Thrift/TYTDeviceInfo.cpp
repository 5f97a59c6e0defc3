/*
 * Defines the DeviceInfo schema with sixteen fields and the constructor that takes all of them.
 * The resolution accessors are defined here, so the header needs only a forward declaration of
 * TYTResolution.
 */
#include "analytics/Thrift/TYTDeviceInfo.h"

#include "analytics/Thrift/TYTResolution.h"

namespace {

using Kind = TYTMessage::Kind;

// Wire ids run 1 to 10 and then 12 to 17, with no row for 11. Every row's flag is false, and only
// resolution carries a nested schema.
constexpr TYTMessage::Field kFields[] = {
    {1, "device_id", Kind::String, false},
    {2, "idmd5", Kind::String, false},
    {3, "mac_address", Kind::String, false},
    {4, "open_udid", Kind::String, false},
    {5, "model", Kind::String, false},
    {6, "cpu", Kind::String, false},
    {7, "os", Kind::String, false},
    {8, "os_version", Kind::String, false},
    {9, "resolution", Kind::Struct, false, &TYTResolution::kSchema},
    {10, "is_jailbroken", Kind::Bool, false},
    {12, "device_board", Kind::String, false},
    {13, "device_brand", Kind::String, false},
    {14, "device_manutime", Kind::I64, false},
    {15, "device_manufacturer", Kind::String, false},
    {16, "device_manuid", Kind::String, false},
    {17, "device_name", Kind::String, false},
};

} // namespace

// constinit makes this schema constant-initialized, so it is ready before any dynamic
// initialization reads it.
constinit const TYTMessage::Schema TYTDeviceInfo::kSchema{
    "DeviceInfo", "TYTDeviceInfo", &makeMessage<TYTDeviceInfo>, kFields, &typeid(TYTDeviceInfo)};

TYTDeviceInfo::TYTDeviceInfo() : TYTMessage(kSchema, m_fieldValues) {}

// Calls the sixteen setters in kFields order. The bool and the int64 are set whatever their value;
// what a null optional string or a null resolution does is decided by TYTMessage's setters.
TYTDeviceInfo::TYTDeviceInfo(std::optional<std::string> device_id, std::optional<std::string> idmd5,
                             std::optional<std::string> mac_address,
                             std::optional<std::string> open_udid, std::optional<std::string> model,
                             std::optional<std::string> cpu, std::optional<std::string> os,
                             std::optional<std::string> os_version,
                             std::shared_ptr<TYTResolution> resolution, bool is_jailbroken,
                             std::optional<std::string> device_board,
                             std::optional<std::string> device_brand, int64_t device_manutime,
                             std::optional<std::string> device_manufacturer,
                             std::optional<std::string> device_manuid,
                             std::optional<std::string> device_name)
    : TYTMessage(kSchema, m_fieldValues)
{
    setDevice_id(std::move(device_id));
    setIdmd5(std::move(idmd5));
    setMac_address(std::move(mac_address));
    setOpen_udid(std::move(open_udid));
    setModel(std::move(model));
    setCpu(std::move(cpu));
    setOs(std::move(os));
    setOs_version(std::move(os_version));
    setResolution(std::move(resolution));
    setIs_jailbroken(is_jailbroken);
    setDevice_board(std::move(device_board));
    setDevice_brand(std::move(device_brand));
    setDevice_manutime(device_manutime);
    setDevice_manufacturer(std::move(device_manufacturer));
    setDevice_manuid(std::move(device_manuid));
    setDevice_name(std::move(device_name));
}

// Returns the stored child as the TYTResolution type named by kFields row 8.
std::shared_ptr<TYTResolution> TYTDeviceInfo::resolution() const
{
    return structField<TYTResolution>(kResolution);
}

// Defined here rather than in the header, so the header only needs TYTResolution declared.
void TYTDeviceInfo::setResolution(std::shared_ptr<TYTResolution> resolution)
{
    setStructField(kResolution, std::move(resolution));
}
