#pragma once

// One icon of the plug-ins grid as the grid's list keeps it: the pictures of its two states, its
// title, the function number it reports on a tap, and whether it wears the new mark or the
// badge. The grid's views are rebuilt from these descriptions; changing one shows after the next
// rebuild.

#include <cstdint>
#include <string>

class SudokuIconObj {
public:
    bool showNewImg() const { return m_showNewImg; }
    void setShowNewImg(bool show) { m_showNewImg = show; }
    bool showBadge() const { return m_showBadge; }
    void setShowBadge(bool show) { m_showBadge = show; }
    /// The picture of the pressed state.
    const std::string& iconImgOn() const { return m_iconImgOn; }
    void setIconImgOn(std::string name) { m_iconImgOn = std::move(name); }
    /// The picture of the normal state.
    const std::string& iconImgOff() const { return m_iconImgOff; }
    void setIconImgOff(std::string name) { m_iconImgOff = std::move(name); }
    const std::string& iconTitle() const { return m_iconTitle; }
    void setIconTitle(std::string title) { m_iconTitle = std::move(title); }
    int64_t iconTag() const { return m_iconTag; }
    void setIconTag(int64_t tag) { m_iconTag = tag; }

private:
    bool m_showNewImg = false;
    bool m_showBadge = false;
    std::string m_iconImgOn;
    std::string m_iconImgOff;
    std::string m_iconTitle;
    int64_t m_iconTag = 0;
};
