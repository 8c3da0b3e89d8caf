# The composition root's tests, one program per group of services; start-up, lifecycle, settings,
# errors and the controller itself stay in core_services_app_tests. Each program links the whole
# core (the controller reaches all of it), so a few programs are the most that pays.

# Adding, switching, editing, renaming, removing, refreshing, upgrading and resetting sources.
oxlen_test_program(sources source_*_test.cpp m3u_background_sync_test.cpp auto_refresh_scheduler_test.cpp
                   demo_source_test.cpp app_reset_test.cpp)
# The library, playback addresses, downloads and the usage counts.
oxlen_test_program(library library_facade_test.cpp playback_urls_test.cpp downloads_facade_test.cpp
                   usage_counter_test.cpp usage_counter_run_test.cpp
                   stb_catalog_list_test.cpp)
