# zul_net_reference on a real portrait (matplotlib's grace_hopper.jpg, Debian's
# python-matplotlib-data): a person-shaped mask from both models shows the graph is read right.
add_test(NAME net_reference.portrait
         COMMAND ${ZUL_PYTHON3} ${CMAKE_SOURCE_DIR}/tools/net_reference/portrait_check.py
                 $<TARGET_FILE:zul_net_reference>
                 /usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg
                 ${CMAKE_BINARY_DIR}/net_reference_portrait)
