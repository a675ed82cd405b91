namespace parcelock {}
