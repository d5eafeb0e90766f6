-- The laboratory's own row: no page inserts it, every page reads it.
INSERT INTO centre (centre_number, centre_name, centre_address_one, centre_address_two, centre_city,
                    centre_postal_code, centre_state, centre_country, centre_currency, centre_phone,
                    bill_footer_text, show_cashier_print, show_address_1, show_address_2, show_phone_number,
                    show_centre_name, show_logo, bill_margin)
VALUES (1, 'Pathology Laboratory', '', '', '', '', '', 'IN', '₹', '', '', 1, 1, 1, 1, 1, 1, 7);

-- Self-referred patients are booked on this row; it is recognised by its first name.
INSERT INTO referrer (referrer_id, ref_title, ref_first_name, ref_last_name, degree, ref_mobile, ref_email,
                      ref_address, active, reg_date)
VALUES (1, 'Mr.', 'Self', '', '', '', '', '', 'true', 0);

-- The one row of the laboratory reports' signing doctors, filled in on the signing-doctor page.
INSERT INTO sign_doctor (sdno, doc_name_1, doc_degree_1, doc_name_2, doc_degree_2) VALUES (1, '', '', '', '');
