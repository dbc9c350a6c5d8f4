#!/usr/bin/env python3
"""Phone-sized screens for text recognition, rendered by ImageMagick with the
DejaVu fonts from Debian, each with its words.

    python3 tests/corpus/ocr/make_corpus.py [out_dir]

Every page is written as <name>.png next to <name>.txt, which holds the text of
the page one drawn line per line: the words the recogniser must read. The
pages are what a phone shows most: light and dark lists, light text on
saturated buttons, bars and badges, grey secondary text, small status-bar
text, text over gradients and photographs, and all of these on one page.
"""
import os
import subprocess
import sys

W, H = 1170, 2532
FONTS = {
    "sans": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "bold": "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "cond": "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
    "serif": "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
}
BLUE, GREEN, RED, MAGENTA, ORANGE, PURPLE, TEAL, YELLOW = (
    "#007aff", "#34c759", "#ff3b30", "#d63aff", "#ff9500", "#5856d6", "#30b0c7", "#ffcc00")
GREY = "#8e8e93"


class Page:
    def __init__(self, name, background, size=(W, H)):
        self.name, self.size = name, size
        self.background = background  # ImageMagick arguments that make the canvas
        self.draw = []
        self.lines = []

    def rect(self, x0, y0, x1, y1, colour, radius=0):
        shape = ("roundrectangle %d,%d %d,%d %d,%d" % (x0, y0, x1, y1, radius, radius) if radius else
                 "rectangle %d,%d %d,%d" % (x0, y0, x1, y1))
        self.draw += ["-fill", colour, "-draw", shape]

    def circle(self, cx, cy, r, colour):
        self.draw += ["-fill", colour, "-draw", "circle %d,%d %d,%d" % (cx, cy, cx + r, cy)]

    def text(self, x, y, words, px, colour, font="sans"):
        """`words` drawn with its top-left corner near (x, y), `px` pixels tall."""
        self.draw += ["-font", FONTS[font], "-pointsize", str(px), "-fill", colour,
                      "-annotate", "+%d+%d" % (x, y), words]
        self.lines.append(words)

    def write(self, out_dir):
        png = os.path.join(out_dir, self.name + ".png")
        subprocess.run(["convert", "-density", "72", "-size", "%dx%d" % self.size] + self.background +
                       ["-gravity", "NorthWest", "-stroke", "none"] + self.draw +
                       ["-alpha", "off", "-depth", "8", "-define", "png:compression-level=9", png], check=True)
        with open(os.path.join(out_dir, self.name + ".txt"), "w") as f:
            f.write("\n".join(self.lines) + "\n")


def status_bar(page, colour, px=34, width=W):
    page.text(60, 26, "9:41", px, colour, "bold")
    page.text(width - 220, 28, "5G 87%", px - 4, colour)


def settings_rows(page, top, rows, fg, bg, sub, row_h=132, x0=40, x1=W - 40):
    """A grouped list: a label at the left, a value at the right of each row."""
    page.rect(x0, top, x1, top + row_h * len(rows), bg, 30)
    for i, (label, value, chip) in enumerate(rows):
        y = top + i * row_h
        if chip:
            page.rect(x0 + 30, y + 30, x0 + 102, y + 102, chip, 16)
        page.text(x0 + 130, y + 42, label, 46, fg)
        if value:
            page.text(x1 - 60 - 26 * len(value), y + 44, value, 42, sub)
        if i:
            page.rect(x0 + 130, y, x1, y + 1, "#c6c6c8" if bg != "#1c1c1e" else "#38383a")


def light_settings():
    p = Page("light_settings", ["xc:#f2f2f7"])
    status_bar(p, "#000000")
    p.text(60, 150, "Settings", 96, "#000000", "bold")
    p.rect(40, 300, W - 40, 400, "#e3e3e9", 24)
    p.text(90, 326, "Search", 46, GREY)
    settings_rows(p, 460, [("Airplane Mode", "", ORANGE), ("Wireless", "Home", BLUE),
                           ("Bluetooth", "On", BLUE), ("Cellular", "", GREEN), ("Personal Hotspot", "Off", GREEN)],
                  "#000000", "#ffffff", GREY)
    p.text(80, 1150, "GENERAL SETTINGS", 36, "#6d6d72")
    settings_rows(p, 1210, [("Notifications", "", RED), ("Sounds and Haptics", "", RED),
                            ("Focus", "", PURPLE), ("Screen Time", "", PURPLE)],
                  "#000000", "#ffffff", GREY)
    p.text(80, 1790, "Allow apps to ask to track your activity", 36, "#6d6d72")
    settings_rows(p, 1880, [("General", "", GREY), ("Control Centre", "", GREY),
                            ("Display and Brightness", "", BLUE), ("Wallpaper", "", TEAL)],
                  "#000000", "#ffffff", GREY)
    return p


def dark_settings():
    p = Page("dark_settings", ["xc:#000000"])
    status_bar(p, "#ffffff")
    p.text(60, 150, "Settings", 96, "#ffffff", "bold")
    p.rect(40, 300, W - 40, 400, "#1c1c1e", 24)
    p.text(90, 326, "Search", 46, GREY)
    settings_rows(p, 460, [("Airplane Mode", "", ORANGE), ("Wireless", "Office", BLUE),
                           ("Bluetooth", "Off", BLUE), ("Battery", "", GREEN), ("Privacy and Security", "", BLUE)],
                  "#ffffff", "#1c1c1e", GREY)
    p.text(80, 1150, "ACCOUNTS", 36, GREY)
    settings_rows(p, 1210, [("Passwords", "", GREY), ("Mail", "", BLUE), ("Contacts", "", GREY),
                            ("Calendar", "", RED), ("Reminders", "", ORANGE)],
                  "#ffffff", "#1c1c1e", GREY)
    p.text(80, 1920, "Your data stays on this device", 36, "#98989f")
    p.rect(40, 2000, W - 40, 2130, BLUE, 30)
    p.text(380, 2040, "Sign Out", 50, "#ffffff", "bold")
    p.rect(40, 2170, W - 40, 2300, "#2c2c2e", 30)
    p.text(330, 2210, "Reset Settings", 50, "#ff453a")
    return p


def buttons_badges():
    p = Page("buttons_badges", ["xc:#ffffff"])
    p.rect(0, 0, W, 260, BLUE)
    status_bar(p, "#ffffff")
    p.text(380, 140, "Messages", 64, "#ffffff", "bold")
    p.text(40, 152, "Edit", 50, "#ffffff")
    colours = [(BLUE, "Continue", "#ffffff"), (GREEN, "Accept", "#ffffff"), (RED, "Delete", "#ffffff"),
               (MAGENTA, "Share", "#ffffff"), (ORANGE, "Upgrade", "#ffffff"), (YELLOW, "Later", "#000000"),
               (PURPLE, "Subscribe", "#ffffff"), (TEAL, "Download", "#ffffff")]
    for i, (bg, word, fg) in enumerate(colours):
        col, row = i % 2, i // 2
        x, y = 60 + col * 540, 340 + row * 190
        p.rect(x, y, x + 500, y + 140, bg, 70)
        p.text(x + 250 - 15 * len(word), y + 44, word, 50, fg, "bold")
    # Badges: numbers on small red discs beside labels.
    for i, (label, count) in enumerate([("Inbox", "12"), ("Updates", "3"), ("Friends", "48")]):
        y = 1150 + i * 130
        p.text(80, y, label, 48, "#000000")
        p.circle(W - 140, y + 26, 40, RED)
        p.text(W - 140 - 15 * len(count), y + 6, count, 40, "#ffffff", "bold")
    p.rect(60, 1560, W - 60, 1700, "#e5f1ff", 30)
    p.text(110, 1600, "Tip: swipe left to archive", 44, BLUE)
    p.rect(0, 1780, W, 1900, GREEN)
    p.text(80, 1814, "Connected to Car Audio", 48, "#ffffff", "bold")
    p.rect(0, 1960, W, 2080, RED)
    p.text(80, 1994, "Recording 02:15", 48, "#ffffff", "bold")
    # A tab bar: grey labels, the chosen one blue.
    p.rect(0, 2290, W, 2291, "#c6c6c8")
    for i, (label, colour) in enumerate([("Chats", BLUE), ("Calls", GREY), ("People", GREY), ("Settings", GREY)]):
        p.text(60 + i * 290, 2380, label, 32, colour)
    return p


def grey_messages():
    p = Page("grey_messages", ["xc:#ffffff"])
    status_bar(p, "#000000")
    p.text(60, 150, "Inbox", 90, "#000000", "bold")
    mail = [("Anna Berger", "Yesterday", "Lunch on Friday", "Shall we meet at noon near the station?"),
            ("Tom Walker", "Tuesday", "Quarterly report", "The numbers look better than last time."),
            ("Lisa Chen", "Monday", "Photos from the trip", "I uploaded the best ones to our album."),
            ("City Library", "Sunday", "Your books are due", "Please return them before the weekend."),
            ("Mark Evans", "Saturday", "Garden party", "Bring something to drink and a chair."),
            ("Bank Support", "Friday", "Statement ready", "Your monthly statement is now available.")]
    for i, (who, when, subject, preview) in enumerate(mail):
        y = 320 + i * 330
        p.text(90, y, who, 48, "#000000", "bold")
        p.text(W - 60 - 24 * len(when), y + 6, when, 38, GREY)
        p.text(90, y + 74, subject, 42, "#1c1c1e")
        p.text(90, y + 136, preview, 38, GREY)
        p.text(90, y + 196, "Tap to reply", 32, "#aeaeb2")
        p.rect(90, y + 290, W, y + 291, "#c6c6c8")
    p.text(420, 2400, "Updated just now", 30, GREY)
    return p


def small_print():
    """Status-bar and footnote sizes, 11 to 16 pixels, on a 2x page."""
    p = Page("small_print", ["xc:#ffffff"], size=(828, 1792))
    y = 20
    for px in (11, 12, 13, 14, 16):
        p.text(20, y, "9:41", px, "#000000", "bold")
        p.text(700, y, "LTE 64%", px, "#000000")
        y += px + 30
    for i, (px, colour, words) in enumerate([
            (11, "#000000", "Terms apply to every purchase made in the store"),
            (11, "#6d6d72", "Last synced today at noon"),
            (12, "#000000", "Version 17 build 4021 released in March"),
            (12, GREY, "Read our privacy notice before you continue"),
            (13, "#3c3c43", "Storage used by photos and videos"),
            (13, BLUE, "Learn more about backups"),
            (14, "#000000", "Battery health is normal for this phone"),
            (14, GREY, "Updates install overnight when charging"),
            (16, "#000000", "Search your mail messages and notes"),
            (16, "#6d6d72", "Nothing new since yesterday evening")]):
        p.text(20, 300 + i * 60, words, px, colour)
    p.rect(0, 960, 828, 1060, "#1c1c1e")
    p.text(20, 980, "Now playing Morning Light", 13, "#ffffff")
    p.text(20, 1010, "Paused on Kitchen speaker", 12, "#a0a0a8")
    p.rect(0, 1100, 828, 1180, BLUE)
    p.text(20, 1130, "Tap here to return to the call", 14, "#ffffff")
    for i, (label, colour) in enumerate([("Home", BLUE), ("Search", GREY), ("Library", GREY), ("Profile", GREY)]):
        p.text(40 + i * 200, 1700, label, 12, colour)
    return p


def gradients():
    p = Page("gradients", ["gradient:#1e3c72-#2a5298"])
    status_bar(p, "#ffffff")
    p.text(60, 160, "Good Morning", 90, "#ffffff", "bold")
    p.text(60, 290, "Partly cloudy with light wind", 46, "#dfe7ff")
    p.draw += ["(", "-size", "1090x700", "gradient:#ff9a9e-#fecfef", ")", "-geometry", "+40+420", "-composite"]
    p.text(100, 480, "Weekend Plans", 64, "#3b1f2b", "bold")
    p.text(100, 600, "Visit the market", 46, "#3b1f2b")
    p.text(100, 690, "Call the plumber", 46, "#3b1f2b")
    p.text(100, 780, "Book train tickets", 46, "#3b1f2b")
    p.text(100, 930, "Three tasks left", 40, "#6b4050")
    p.draw += ["(", "-size", "1090x520", "-define", "gradient:direction=east", "gradient:#11998e-#38ef7d", ")",
               "-geometry", "+40+1200", "-composite"]
    p.text(100, 1260, "Daily Steps", 60, "#ffffff", "bold")
    p.text(100, 1380, "Goal reached at dinner", 46, "#ffffff")
    p.text(100, 1480, "Walk more tomorrow", 46, "#06332e")
    p.draw += ["(", "-size", "1090x560", "radial-gradient:#fdfbfb-#c3cfe2", ")", "-geometry", "+40+1820",
               "-composite"]
    p.text(100, 1900, "Sleep Summary", 60, "#1b2a4a", "bold")
    p.text(100, 2020, "Seven hours and twenty minutes", 44, "#1b2a4a")
    p.text(100, 2120, "Bedtime reminder is on", 44, "#4a5670")
    p.text(100, 2240, "Open Health", 44, BLUE)
    return p


def photo():
    """Text laid over a rendered photograph: fractal plasma, blurred like a
    picture out of focus, darkened or lit as a phone's lock screen would."""
    p = Page("photo", ["-seed", "7", "plasma:#405070-#a08060", "-blur", "0x6"])
    p.text(60, 26, "9:41", 34, "#ffffff", "bold")
    p.text(480, 190, "Tuesday", 56, "#ffffff", "bold")
    p.text(360, 290, "10:24", 220, "#ffffff", "bold")
    # A notification card on frosted glass.
    p.rect(40, 1300, W - 40, 1560, "#f0f0f0d8", 40)
    p.text(90, 1340, "Calendar", 42, "#000000", "bold")
    p.text(90, 1410, "Dentist appointment at three", 44, "#000000")
    p.text(90, 1478, "Bring your insurance card", 40, "#3c3c43")
    # A caption straight on the picture, light text on a darkened band.
    p.draw += ["-fill", "#00000070", "-draw", "rectangle 0,1700 %d,1900" % W]
    p.text(60, 1730, "Sunset over the lake", 54, "#ffffff", "bold")
    p.text(60, 1810, "Shared by Maria", 42, "#e8e8e8")
    p.rect(60, 2200, 500, 2330, "#ffffffb0", 65)
    p.text(150, 2240, "Flashlight", 46, "#000000")
    p.rect(670, 2200, 1110, 2330, "#ffffffb0", 65)
    p.text(780, 2240, "Camera", 46, "#000000")
    p.text(330, 2430, "Swipe up to open", 40, "#ffffff")
    return p


def photo_dark():
    p = Page("photo_dark", ["-seed", "23", "plasma:#102030-#304860", "-blur", "0x4"])
    p.text(60, 26, "9:41", 34, "#ffffff", "bold")
    p.text(60, 200, "Album", 90, "#ffffff", "bold")
    p.text(60, 330, "Mountain trip in autumn", 50, "#ffffff")
    p.text(60, 420, "Forty photos and two videos", 42, "#d0d0d8")
    p.draw += ["(", "-size", "1170x700", "-seed", "5", "plasma:#d0c090-#f0e8d0", "-blur", "0x6", ")",
               "-geometry", "+0+700", "-composite"]
    p.text(60, 780, "Morning Hike", 70, "#202020", "bold")
    p.text(60, 900, "The path was steep but worth it", 46, "#202020")
    p.text(60, 1000, "Taken near the river", 42, "#404040")
    p.rect(60, 1600, 560, 1730, "#ffffff", 65)
    p.text(210, 1640, "Play", 48, "#000000", "bold")
    p.rect(610, 1600, 1110, 1730, "#ffffff30", 65)
    p.text(770, 1640, "Share", 48, "#ffffff", "bold")
    p.text(60, 1900, "Edited with Filters", 40, "#c8c8d0")
    p.text(60, 2000, "Location hidden", 40, "#c8c8d0")
    return p


def mixed():
    p = Page("mixed", ["xc:#ffffff"])
    p.rect(0, 0, W, 300, "#1c1c1e")
    status_bar(p, "#ffffff")
    p.text(60, 150, "Music", 90, "#ffffff", "bold")
    p.draw += ["(", "-size", "1090x500", "-seed", "11", "plasma:#802040-#f08040", "-blur", "0x8", ")",
               "-geometry", "+40+360", "-composite"]
    p.draw += ["-fill", "#00000060", "-draw", "rectangle 40,700 1130,860"]
    p.text(90, 720, "Summer Hits", 60, "#ffffff", "bold")
    p.text(90, 800, "Fresh songs every week", 40, "#f0f0f0")
    for i, (title, artist, length) in enumerate([("Ocean Drive", "The Waves", "3:12"),
                                                 ("Golden Hour", "Nina Ray", "4:05"),
                                                 ("Paper Planes", "Blue Harbor", "2:58"),
                                                 ("City Lights", "Marco Stone", "3:44")]):
        y = 940 + i * 170
        p.text(80, y, title, 48, "#000000")
        p.text(80, y + 66, artist, 38, GREY)
        p.text(W - 170, y + 20, length, 38, GREY)
    p.rect(60, 1650, 560, 1780, RED, 65)
    p.text(230, 1690, "Play", 50, "#ffffff", "bold")
    p.rect(610, 1650, 1110, 1780, "#f2f2f7", 65)
    p.text(770, 1690, "Shuffle", 50, RED, "bold")
    p.draw += ["(", "-size", "1170x260", "gradient:#434343-#000000", ")", "-geometry", "+0+1880", "-composite"]
    p.text(80, 1920, "Playing on Living Room", 44, "#ffffff")
    p.text(80, 2000, "Volume at forty percent", 36, "#b0b0b8")
    p.circle(1060, 1960, 36, GREEN)
    p.text(1046, 1938, "2", 40, "#ffffff", "bold")
    p.rect(0, 2300, W, 2301, "#c6c6c8")
    for i, (label, colour) in enumerate([("Listen", RED), ("Browse", GREY), ("Radio", GREY), ("Library", GREY)]):
        p.text(60 + i * 290, 2380, label, 32, colour)
    p.text(60, 2470, "Lyrics", 22, "#6d6d72")
    return p


PAGES = [light_settings, dark_settings, buttons_badges, grey_messages, small_print, gradients, photo, photo_dark,
         mixed]


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out_dir, exist_ok=True)
    for make in PAGES:
        make().write(out_dir)


if __name__ == "__main__":
    main()
