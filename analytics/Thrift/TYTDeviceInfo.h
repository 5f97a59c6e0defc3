/*
 * Gives each of the sixteen device fields typed get, set, isSet and unset calls that forward to
 * TYTMessage with a FieldIndex slot. Strings are std::optional, is_jailbroken is a bool,
 * device_manutime is an int64 and resolution is a shared TYTResolution. The schema, its field rows
 * and the resolution accessors live in TYTDeviceInfo.cpp.
 */
#pragma once

// The device in a log entry: identifiers, model, system, screen size and manufacturer facts. Every
// field is optional. Written, read, printed and archived as TYTMessage tells.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analytics/Thrift/TYTMessage.h"

// Enough for the shared_ptr parameters and return types; code that uses the object returned by
// resolution() needs TYTResolution.h.
class TYTResolution;

// FieldValues<16> is listed before TYTMessage, so it is built first and its m_fieldValues exists
// when the TYTMessage constructor receives it. The 16 matches both the kFields rows and the
// FieldIndex entries.
class TYTDeviceInfo : private TYTMessage::FieldValues<16>, public TYTMessage {
public:
    // Defined constinit in TYTDeviceInfo.cpp, naming the field rows and the factory for this
    // class.
    static const Schema kSchema;

    TYTDeviceInfo();
    // Takes one argument per field in wire-id order. is_jailbroken and device_manutime are plain
    // values, so this form cannot pass them as absent.
    TYTDeviceInfo(std::optional<std::string> device_id, std::optional<std::string> idmd5,
                  std::optional<std::string> mac_address, std::optional<std::string> open_udid,
                  std::optional<std::string> model, std::optional<std::string> cpu,
                  std::optional<std::string> os, std::optional<std::string> os_version,
                  std::shared_ptr<TYTResolution> resolution, bool is_jailbroken,
                  std::optional<std::string> device_board, std::optional<std::string> device_brand,
                  int64_t device_manutime, std::optional<std::string> device_manufacturer,
                  std::optional<std::string> device_manuid, std::optional<std::string> device_name);

    std::optional<std::string> device_id() const { return stringField(kDeviceId); }
    void setDevice_id(std::optional<std::string> device_id)
    {
        setStringField(kDeviceId, std::move(device_id));
    }
    bool device_idIsSet() const { return isSet(kDeviceId); }
    void unsetDevice_id() { unset(kDeviceId); }

    std::optional<std::string> idmd5() const { return stringField(kIdmd5); }
    void setIdmd5(std::optional<std::string> idmd5) { setStringField(kIdmd5, std::move(idmd5)); }
    bool idmd5IsSet() const { return isSet(kIdmd5); }
    void unsetIdmd5() { unset(kIdmd5); }

    std::optional<std::string> mac_address() const { return stringField(kMacAddress); }
    void setMac_address(std::optional<std::string> mac_address)
    {
        setStringField(kMacAddress, std::move(mac_address));
    }
    bool mac_addressIsSet() const { return isSet(kMacAddress); }
    void unsetMac_address() { unset(kMacAddress); }

    // open_udid reads and writes the kSharedUdid slot, which is row 3 with wire id 4.
    std::optional<std::string> open_udid() const { return stringField(kSharedUdid); }
    void setOpen_udid(std::optional<std::string> open_udid)
    {
        setStringField(kSharedUdid, std::move(open_udid));
    }
    bool open_udidIsSet() const { return isSet(kSharedUdid); }
    void unsetOpen_udid() { unset(kSharedUdid); }

    std::optional<std::string> model() const { return stringField(kModel); }
    void setModel(std::optional<std::string> model) { setStringField(kModel, std::move(model)); }
    bool modelIsSet() const { return isSet(kModel); }
    void unsetModel() { unset(kModel); }

    std::optional<std::string> cpu() const { return stringField(kCpu); }
    void setCpu(std::optional<std::string> cpu) { setStringField(kCpu, std::move(cpu)); }
    bool cpuIsSet() const { return isSet(kCpu); }
    void unsetCpu() { unset(kCpu); }

    std::optional<std::string> os() const { return stringField(kOs); }
    void setOs(std::optional<std::string> os) { setStringField(kOs, std::move(os)); }
    bool osIsSet() const { return isSet(kOs); }
    void unsetOs() { unset(kOs); }

    std::optional<std::string> os_version() const { return stringField(kOsVersion); }
    void setOs_version(std::optional<std::string> os_version)
    {
        setStringField(kOsVersion, std::move(os_version));
    }
    bool os_versionIsSet() const { return isSet(kOsVersion); }
    void unsetOs_version() { unset(kOsVersion); }

    // Only declared here, so this header needs no TYTResolution definition; the bodies are in
    // TYTDeviceInfo.cpp.
    std::shared_ptr<TYTResolution> resolution() const;
    void setResolution(std::shared_ptr<TYTResolution> resolution);
    bool resolutionIsSet() const { return isSet(kResolution); }
    void unsetResolution() { unset(kResolution); }

    // A plain bool cannot show absence; is_jailbrokenIsSet tells whether the slot holds a value or
    // is simply false.
    bool is_jailbroken() const { return boolField(kIsJailbroken); }
    void setIs_jailbroken(bool is_jailbroken) { setBoolField(kIsJailbroken, is_jailbroken); }
    bool is_jailbrokenIsSet() const { return isSet(kIsJailbroken); }
    void unsetIs_jailbroken() { unset(kIsJailbroken); }

    std::optional<std::string> device_board() const { return stringField(kDeviceBoard); }
    void setDevice_board(std::optional<std::string> device_board)
    {
        setStringField(kDeviceBoard, std::move(device_board));
    }
    bool device_boardIsSet() const { return isSet(kDeviceBoard); }
    void unsetDevice_board() { unset(kDeviceBoard); }

    std::optional<std::string> device_brand() const { return stringField(kDeviceBrand); }
    void setDevice_brand(std::optional<std::string> device_brand)
    {
        setStringField(kDeviceBrand, std::move(device_brand));
    }
    bool device_brandIsSet() const { return isSet(kDeviceBrand); }
    void unsetDevice_brand() { unset(kDeviceBrand); }

    // As with is_jailbroken, the int64 alone cannot show absence; device_manutimeIsSet tells
    // whether the slot is set.
    int64_t device_manutime() const { return i64Field(kDeviceManutime); }
    void setDevice_manutime(int64_t device_manutime)
    {
        setI64Field(kDeviceManutime, device_manutime);
    }
    bool device_manutimeIsSet() const { return isSet(kDeviceManutime); }
    void unsetDevice_manutime() { unset(kDeviceManutime); }

    std::optional<std::string> device_manufacturer() const
    {
        return stringField(kDeviceManufacturer);
    }
    void setDevice_manufacturer(std::optional<std::string> device_manufacturer)
    {
        setStringField(kDeviceManufacturer, std::move(device_manufacturer));
    }
    bool device_manufacturerIsSet() const { return isSet(kDeviceManufacturer); }
    void unsetDevice_manufacturer() { unset(kDeviceManufacturer); }

    std::optional<std::string> device_manuid() const { return stringField(kDeviceManuid); }
    void setDevice_manuid(std::optional<std::string> device_manuid)
    {
        setStringField(kDeviceManuid, std::move(device_manuid));
    }
    bool device_manuidIsSet() const { return isSet(kDeviceManuid); }
    void unsetDevice_manuid() { unset(kDeviceManuid); }

    std::optional<std::string> device_name() const { return stringField(kDeviceName); }
    void setDevice_name(std::optional<std::string> device_name)
    {
        setStringField(kDeviceName, std::move(device_name));
    }
    bool device_nameIsSet() const { return isSet(kDeviceName); }
    void unsetDevice_name() { unset(kDeviceName); }

private:
    // Slots follow the kFields rows, not the wire ids. Indexes 0 to 9 carry ids 1 to 10, and from
    // kDeviceBoard on the id is the index plus 2: kDeviceBoard (10) is id 12 and kDeviceName (15)
    // is id 17.
    enum FieldIndex : size_t {
        kDeviceId,
        kIdmd5,
        kMacAddress,
        kSharedUdid,
        kModel,
        kCpu,
        kOs,
        kOsVersion,
        // The one struct slot; its row carries TYTResolution's schema.
        kResolution,
        kIsJailbroken,
        kDeviceBoard,
        kDeviceBrand,
        kDeviceManutime,
        kDeviceManufacturer,
        kDeviceManuid,
        kDeviceName
    };
};
