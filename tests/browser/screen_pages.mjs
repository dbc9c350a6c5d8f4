// The pages of the screen corpus: template, font, theme, viewport (CSS pixels
// and device pixel ratio) and the words on them. `heldOut` pages are kept out
// of tuning: the recogniser is never adjusted by what it reads on them.

const TABS4 = ["Favourites", "Recents", "Contacts", "Keypad"];

export const PAGES = [
  {
    name: "lock_inter_dark_1x", template: "lock", font: "inter", theme: "dark", width: 390, height: 844, scale: 1,
    content: {
      seed: 3, date: "Tuesday 14 May", time: "9:41", gap: 240,
      banners: [
        { app: "MESSAGES", when: "now", text: "Anna Müller: Are we still on for the Straßenfest tonight?" },
        { app: "CALENDAR", when: "12m ago", text: "Dentist at 10:30 with Dr. Łukasz Nowak" },
        { app: "WEATHER", when: "1h ago", text: "Rain expected around 16:00 in Zürich" },
        { app: "BANK", when: "2h ago", text: "Card payment of 4 500 kr approved" },
      ],
    },
  },
  {
    name: "settings_roboto_light_2x", template: "list", font: "roboto", theme: "light", width: 375, height: 812, scale: 2,
    content: {
      time: "9:41", title: "Settings", search: "Search", leading: "icon",
      sections: [
        { rows: [{ label: "Airplane Mode" }, { label: "Wi-Fi", value: "Home" }, { label: "Bluetooth", value: "On" }, { label: "Mobile Data" }, { label: "Personal Hotspot", value: "Off" }] },
        { rows: [{ label: "Notifications", badge: 2 }, { label: "Sounds and Haptics" }, { label: "Focus" }, { label: "Screen Time" }] },
        { head: "GENERAL", rows: [{ label: "Control Centre" }, { label: "Display and Brightness" }, { label: "Accessibility", badge: 1 }] },
      ],
    },
  },
  {
    name: "messages_noto_light_1x", template: "list", font: "noto", theme: "light", width: 390, height: 844, scale: 1,
    content: {
      time: "10:08", title: "Messages", search: "Search", leading: "avatar",
      sections: [{
        rows: [
          { label: "José Álvarez", sub: "Vamos mañana a las ocho", badge: 3 },
          { label: "Sophie Lefèvre", sub: "Crème brûlée ce soir ?" },
          { label: "Søren Kierkegaard", sub: "The ferry leaves at 7:15", badge: 12 },
          { label: "Mum", sub: "Call me when you land" },
          { label: "Zoë Björk", sub: "Photos from Ærø are up", badge: 1 },
          { label: "Team Lunch", sub: "Friday works for everyone" },
          { label: "Håkon Dahl", sub: "Thanks for the help!" },
        ],
      }],
      tabs: ["Chats", "Calls", "Groups", "Settings"],
    },
  },
  {
    name: "calendar_liberation_light_2x", template: "calendar", font: "liberation", theme: "light", width: 375, height: 812, scale: 2,
    content: {
      time: "8:15", title: "May 2024", today: 2,
      days: [["MON", "13"], ["TUE", "14"], ["WED", "15"], ["THU", "16"], ["FRI", "17"], ["SAT", "18"], ["SUN", "19"]],
      events: [
        { at: "09:00", title: "Standup", where: "Room 4B", colour: "#007aff" },
        { at: "10:30", title: "Design review", where: "Video call", colour: "#ff9500" },
        { at: "12:00", title: "Lunch with Renée", where: "Café Flore", colour: "#34c759" },
        { at: "14:00", title: "Budget planning", where: "Finance office", colour: "#af52de" },
        { at: "16:30", title: "Pick up parcel", where: "Post office", colour: "#ff2d55" },
        { at: "19:00", title: "Football practice", where: "North field", colour: "#5856d6" },
      ],
      tabs: ["Today", "Calendars", "Inbox"],
    },
  },
  {
    name: "chart_cantarell_dark_1x", template: "chart", font: "cantarell", theme: "dark", width: 390, height: 844, scale: 1,
    content: {
      time: "7:02", title: "Activity", caption: "STEPS THIS WEEK", total: "48 213", colour: "#30d158",
      bars: [["Mon", 6], ["Tue", 9], ["Wed", 4], ["Thu", 8], ["Fri", 11], ["Sat", 3], ["Sun", 7]],
      axis: ["12k", "8k", "4k", "0"],
      rows: [{ label: "Walking distance", value: "5.2 km" }, { label: "Flights climbed", value: "14" }, { label: "Resting energy", value: "1 620 kcal" }],
      tabs: ["Summary", "Sharing", "Browse"],
    },
  },
  {
    name: "keyboard_inter_light_2x", template: "keyboard", font: "inter", theme: "light", width: 375, height: 812, scale: 2,
    content: {
      time: "11:20", who: "Camille", upper: false, space: "space", enter: "return",
      messages: [{ text: "Where should we meet?" }, { text: "At the station at noon", mine: true }, { text: "Perfect, see you there" }],
      suggestions: ["the", "I", "great"],
    },
  },
  {
    name: "home_roboto_dark_2x", template: "home", font: "roboto", theme: "dark", width: 390, height: 844, scale: 2,
    content: {
      seed: 6, time: "9:41", widget: ["Lisbon", "21°", "Sunny, high 24°"],
      apps: [
        { name: "Mail", badge: 5 }, { name: "Calendar" }, { name: "Photos" }, { name: "Camera" },
        { name: "Maps" }, { name: "Clock" }, { name: "Weather" }, { name: "Notes", badge: 2 },
        { name: "Music" }, { name: "Podcasts" }, { name: "Wallet" }, { name: "Settings", badge: 1 },
        { name: "Health" }, { name: "Files" }, { name: "Translate" }, { name: "Messages", badge: 14 },
      ],
    },
  },
  {
    name: "contact_noto_dark_2x", template: "contact", font: "noto", theme: "dark", width: 375, height: 812, scale: 2,
    content: {
      seed: 4, time: "14:22", name: "Amélie Dubois",
      actions: ["message", "call", "video", "mail"],
      fields: [["mobile", "+33 1 43 55 12 07", true], ["work", "+33 6 12 34 56 78", true], ["email", "amelie.dubois@example.fr", true],
        ["address", "12 rue de Rivoli, 75004 Paris"], ["birthday", "3 March 1991"], ["notes", "Prefers the café near Châtelet"]],
    },
  },
  {
    name: "photos_liberation_dark_1x", template: "photos", font: "liberation", theme: "dark", width: 390, height: 844, scale: 1,
    content: {
      seed: 2, time: "18:45", title: "Memories", sub: "Trips and people you love",
      captions: [["Kraków", "June 2023"], ["Summer at Øresund", "July 2023"], ["Grandma's birthday", "August 2023"], ["Road trip", "September 2023"]],
      tabs: ["Library", "For You", "Albums", "Search"],
    },
  },
  {
    name: "mail_cantarell_light_2x", template: "list", font: "cantarell", theme: "light", width: 390, height: 844, scale: 2,
    content: {
      time: "9:12", title: "Inbox", search: "Search mail", leading: "avatar",
      sections: [{
        rows: [
          { label: "GitHub", sub: "Your pull request was merged", badge: 4 },
          { label: "Clara Weiß", sub: "Agenda für Donnerstag" },
          { label: "Airline", sub: "Your boarding pass for flight 2417" },
          { label: "Library", sub: "Three books are due on Friday", badge: 2 },
          { label: "Dr. Nuñez", sub: "Results are ready to view" },
          { label: "Newsletter", sub: "Ten ideas for the weekend" },
        ],
      }],
      tabs: ["Mailboxes", "Inbox", "Drafts", "Sent"],
    },
  },
  {
    name: "settings_inter_dark_1x", template: "list", font: "inter", theme: "dark", width: 390, height: 844, scale: 1,
    content: {
      time: "21:03", title: "Settings", search: "Search", leading: "icon",
      sections: [
        { rows: [{ label: "General" }, { label: "Camera" }, { label: "Battery", value: "87%" }, { label: "Privacy and Security" }] },
        { head: "ACCOUNTS", rows: [{ label: "Passwords", badge: 3 }, { label: "Mail" }, { label: "Contacts" }, { label: "Wallet" }] },
      ],
      tabs: ["General", "Apps", "Devices"],
    },
  },
  {
    name: "keyboard_roboto_dark_1x", template: "keyboard", font: "roboto", theme: "dark", width: 390, height: 844, scale: 1,
    content: {
      time: "13:37", who: "Mateusz", upper: true, space: "space", enter: "send",
      messages: [{ text: "Running ten minutes late" }, { text: "No problem", mine: true }],
      suggestions: ["Thanks", "OK", "Sure"],
    },
  },
  // Held out: read only to report, never to tune.
  {
    name: "lock_noto_light_2x", template: "lock", font: "noto", theme: "light", width: 375, height: 812, scale: 2, heldOut: true,
    content: {
      seed: 8, date: "Friday 31 January", time: "07:05", gap: 200,
      banners: [
        { app: "REMINDERS", when: "now", text: "Buy bread and Gruyère" },
        { app: "MAIL", when: "5m ago", text: "François: the report is attached" },
        { app: "FITNESS", when: "30m ago", text: "You closed all three rings" },
      ],
    },
  },
  {
    name: "contacts_cantarell_dark_1x", template: "list", font: "cantarell", theme: "dark", width: 390, height: 844, scale: 1, heldOut: true,
    content: {
      time: "16:40", title: "Contacts", search: "Search", leading: "avatar",
      sections: [{
        rows: [
          { label: "Ingrid Åström", sub: "+46 8 123 456 78" },
          { label: "Bartłomiej Wójcik", sub: "+48 22 555 01 99", badge: 2 },
          { label: "Noémie Girard", sub: "+33 4 72 10 20 30" },
          { label: "Kai Müller", sub: "+49 30 901 820" },
          { label: "Office", sub: "+1 415 555 0132" },
        ],
      }],
      tabs: TABS4,
    },
  },
  {
    name: "calendar_roboto_dark_2x", template: "calendar", font: "roboto", theme: "dark", width: 390, height: 844, scale: 2, heldOut: true,
    content: {
      time: "6:58", title: "June 2024", today: 4,
      days: [["MON", "3"], ["TUE", "4"], ["WED", "5"], ["THU", "6"], ["FRI", "7"], ["SAT", "8"], ["SUN", "9"]],
      events: [
        { at: "08:00", title: "Gym", where: "Downtown club", colour: "#ff9f0a" },
        { at: "11:00", title: "Interview", where: "Meeting room Åland", colour: "#0a84ff" },
        { at: "13:30", title: "Dentist", where: "Clinic on Main Street", colour: "#ff375f" },
        { at: "18:00", title: "Dinner with Zoé", where: "Brasserie Lipp", colour: "#30d158" },
      ],
      tabs: ["Today", "Calendars", "Inbox"],
    },
  },
  {
    name: "home_liberation_light_1x", template: "home", font: "liberation", theme: "light", width: 390, height: 844, scale: 1, heldOut: true,
    content: {
      seed: 11, time: "12:00", widget: ["Reykjavík", "7°", "Cloudy, high 9°"],
      apps: [
        { name: "Phone" }, { name: "Safari", badge: 1 }, { name: "Books" }, { name: "Stocks" },
        { name: "Reminders", badge: 7 }, { name: "Contacts" }, { name: "Home" }, { name: "Tips" },
        { name: "Compass" }, { name: "Measure" }, { name: "Shortcuts", badge: 3 }, { name: "Voice Memos" },
      ],
    },
  },
  // Held out in a second round, written after the first held-out pages had
  // been looked into: read only to report, never to tune.
  {
    name: "settings_cantarell_light_1x", template: "list", font: "cantarell", theme: "light", width: 390, height: 844, scale: 1, heldOut: true,
    content: {
      time: "15:27", title: "Settings", search: "Search", leading: "icon",
      sections: [
        { rows: [{ label: "Flight Mode" }, { label: "Wireless", value: "Office" }, { label: "Cellular", value: "Off" }, { label: "VPN", badge: 1 }] },
        { head: "DEVICE", rows: [{ label: "Wallpaper" }, { label: "Storage", value: "41 GB" }, { label: "Software Update", badge: 4 }, { label: "Language and Region" }] },
      ],
      tabs: ["General", "Apps", "Devices"],
    },
  },
  {
    name: "messages_liberation_dark_2x", template: "list", font: "liberation", theme: "dark", width: 375, height: 812, scale: 2, heldOut: true,
    content: {
      time: "22:16", title: "Chats", search: "Search", leading: "avatar",
      sections: [{
        rows: [
          { label: "Antonín Dvořák", sub: "Rehearsal moved to Thursday", badge: 2 },
          { label: "Ólafur Arnalds", sub: "Sending the mix tonight" },
          { label: "Zeynep Çelik", sub: "Görüşürüz yarın!", badge: 9 },
          { label: "Grandpa", sub: "Happy birthday, my dear" },
          { label: "Inès Moreau", sub: "On se voit à midi ?" },
          { label: "Book Club", sub: "Chapter 12 for next week", badge: 23 },
        ],
      }],
      tabs: ["Chats", "Calls", "Groups", "Settings"],
    },
  },
  {
    name: "keyboard_noto_light_1x", template: "keyboard", font: "noto", theme: "light", width: 390, height: 844, scale: 1, heldOut: true,
    content: {
      time: "8:02", who: "Priya", upper: false, space: "space", enter: "send",
      messages: [{ text: "Is the train on time?" }, { text: "Ten minutes late", mine: true }],
      suggestions: ["Okay", "Thanks", "See"],
    },
  },
  {
    name: "chart_roboto_light_2x", template: "chart", font: "roboto", theme: "light", width: 375, height: 812, scale: 2, heldOut: true,
    content: {
      time: "19:48", title: "Sleep", caption: "HOURS THIS WEEK", total: "51 h", colour: "#5856d6",
      bars: [["Mon", 7], ["Tue", 6], ["Wed", 8], ["Thu", 5], ["Fri", 7], ["Sat", 9], ["Sun", 8]],
      axis: ["10", "5", "0"],
      rows: [{ label: "Average bedtime", value: "23:10" }, { label: "Time in bed", value: "7 h 40 min" }],
      tabs: ["Summary", "Sharing", "Browse"],
    },
  },
];
