#pragma once

// The bind-account wizard's second step: the telephone country and the phone number. The table
// rises out of the keyboard's way while the number is typed. Its next keeps the number
// (PhoneSave) and the country ("user_local", "area_code") and goes on to the password step once
// the server says the number is free. Main thread only.

#include "account/RegistrationLists.h"
#include "account/SecRegisterViewController.h"

class SecPhoneViewController : public SecRegisterViewController {
    UI_CLASS(SecPhoneViewController)

    /// How long the table takes to rise and come back down.
    static constexpr double kLiftDuration = 0.25;

    SecPhoneViewController();
    explicit SecPhoneViewController(std::optional<std::string> nibName);
    ~SecPhoneViewController() override;

    /// The countries, the device's region and the keyboard observers.
    void viewDidLoad() override;
    void next() override;
    /// The picked country, then the rows built again.
    void confirm(const ns::Notification& notification) override;
    /// Lifts the table when the keyboard would cover the field.
    void keyboardWillShow(const ns::Notification& notification);
    /// Brings it back down.
    void keyboardWillHide(const ns::Notification& notification);

    int numberOfRowsInComponent(ui::PickerView& picker, int component) override;
    std::optional<std::string> titleForRow(ui::PickerView& picker, int row, int component) override;

    const account::CountryList& countryDict() const { return m_countries; }
    const std::optional<std::string>& selectedCountryCode() const { return m_selectedCountryCode; }
    void setSelectedCountryCode(std::optional<std::string> code)
    {
        m_selectedCountryCode = std::move(code);
    }
    /// Points the table rose for the keyboard.
    int32_t offset() const { return m_offset; }

protected:
    void buildRow(ui::TableViewCell& cell, int row) override;
    bool opensSheet(const ui::IndexPath& indexPath) const override;
    std::optional<int> preselectedRow() const override;

private:
    account::CountryList m_countries;
    std::optional<std::string> m_selectedCountryCode;
    int32_t m_offset = 0;
    bool m_lifted = false;
};
