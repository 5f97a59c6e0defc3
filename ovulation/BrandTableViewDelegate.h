#pragma once

// What a brand row tells the brand list it belongs to.

#include <string>

class BrandTableViewDelegate {
public:
    virtual ~BrandTableViewDelegate() = default;
    /// The row's field began editing.
    virtual void addBrandNameWithIndex(int index) { (void)index; }
    /// The row's field ended editing with the text.
    virtual void saveBrandName(const std::string& name, int withTag) = 0;
};
