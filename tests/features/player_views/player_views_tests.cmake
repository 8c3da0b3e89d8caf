# The player's desktop layer runs in the host's own window, with its window channel, under the
# private display's window manager.
if(TARGET features_player_views_tests AND TARGET oxlen_host_platform)
  target_link_libraries(features_player_views_tests PRIVATE oxlen_host_platform)
endif()
